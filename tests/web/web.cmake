# The family's web app (web/, served at /app/): the JavaScript client's unit tests under node's own test
# runner, and the browser tests that click through the pages in headless chromium.
