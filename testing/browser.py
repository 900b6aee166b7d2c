"""Headless chromium through chromedriver for the web app's tests, and where their screenshots go.

Every wait here tolerates re-rendering: a page that replaces an element while a condition reads it
makes the condition run again, never fail. `axe_violations` runs axe-core (testing/node_modules, put
there by scripts/setup.sh) in the page; `console_errors` answers what the page logged as errors.

A test that depends on "today" gives the browser the service's day: start_browser(today=TEST_DAY) (or
set_clock) starts the page's clock at noon of that day, as DomivoService(today=...) does the service's,
and lets it run on, so the page and the service agree on the day even when the run crosses midnight."""
import os
import time

from selenium import webdriver
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

from domivo_harness import HOST, binary_dir, noon_of

CHROMIUM = os.environ.get("DOMIVO_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("DOMIVO_CHROMEDRIVER", "/usr/bin/chromedriver")
AXE_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core", "axe.min.js")

PHONE = (390, 844)
DESKTOP = (1280, 900)

# The impacts that fail a page; "moderate" and "minor" findings are left to judgement.
BLOCKING_IMPACTS = ("critical", "serious")


def artifacts_dir():
    """Screenshots are kept here (DOMIVO_ARTIFACTS, or artifacts/ in the build folder)."""
    path = os.environ.get("DOMIVO_ARTIFACTS") or os.path.join(binary_dir(), "artifacts")
    os.makedirs(path, exist_ok=True)
    return path


# Installed in every document before its own scripts run: Date.now(), new Date() and Date() answer the
# real moment moved by a fixed number of milliseconds, so the page's clock runs on from where it was
# set. Dates built from parts or texts, and Date's other functions, are the real ones. The real Date is
# kept on the window, so that setting the clock again moves it from the real moment, not the shifted one.
_CLOCK_SHIM = """(() => {
  const RealDate = window.__domivoRealDate || Date;
  window.__domivoRealDate = RealDate;
  const offset = %d;
  const now = () => RealDate.now() + offset;
  function ShiftedDate(...args) {
    if (!new.target) return new RealDate(now()).toString();
    return args.length === 0 ? new RealDate(now()) : new RealDate(...args);
  }
  Object.defineProperty(ShiftedDate, 'length', { value: 7 });
  ShiftedDate.prototype = RealDate.prototype;
  ShiftedDate.now = now;
  ShiftedDate.parse = RealDate.parse;
  ShiftedDate.UTC = RealDate.UTC;
  Object.defineProperty(RealDate.prototype, 'constructor', { value: ShiftedDate, writable: true, configurable: true });
  window.Date = ShiftedDate;
})();"""


def set_clock(driver, moment):
    """Starts the page's clock at moment (seconds since 1970) from now on and lets it run on. It holds
    from the next document the driver loads (a page already shown keeps its clock until reloaded); a
    later call replaces it."""
    old = getattr(driver, "_domivo_clock_script", None)
    if old is not None:
        driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": old})
    offset_ms = round((moment - time.time()) * 1000)
    added = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": _CLOCK_SHIM % offset_ms})
    driver._domivo_clock_script = added["identifier"]


def start_browser(width=DESKTOP[0], height=DESKTOP[1], today=None):
    """A headless chromium of the given window size. today: a date whose noon the page's clock starts
    at (see set_clock), as DomivoService(today=...) starts the service's."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    args = ["--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--window-size=%d,%d" % (width, height)]
    # Chromium refuses to start as root with its sandbox on; an ordinary user keeps the sandbox.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        args.append("--no-sandbox")
    for arg in args:
        options.add_argument(arg)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(30)
    driver.set_script_timeout(30)
    if today is not None:
        try:
            set_clock(driver, noon_of(today))
        except BaseException:
            driver.quit()
            raise
    return driver


def resize(driver, size):
    """Sets the viewport's width and height in CSS pixels (PHONE or DESKTOP)."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": size[0], "height": size[1], "deviceScaleFactor": 1,
                            "mobile": size[0] < 600})


def app_url(service, route=""):
    """The web app of a running DomivoService, at a route such as "month" or "day/2026-12-15"."""
    return "http://%s:%d/app/#/%s" % (HOST, service.port, route)


def wait_for(driver, condition, timeout=15):
    """Waits until condition(driver) is truthy and answers it. An element that went stale or is not
    there yet while the condition read it makes the condition run again."""
    return WebDriverWait(driver, timeout, poll_frequency=0.1,
                         ignored_exceptions=(StaleElementReferenceException, NoSuchElementException)
                         ).until(condition)


def console_errors(driver):
    """The messages the page logged at error level since the last call (the log is read once)."""
    return [e["message"] for e in driver.get_log("browser") if e.get("level") == "SEVERE"]


def axe_violations(driver, impacts=BLOCKING_IMPACTS, exclude_rules=()):
    """axe-core's violations of the page as it stands, of the given impacts, as readable lines
    ("rule-id (impact): help -- the first nodes' selectors")."""
    with open(AXE_SCRIPT, encoding="utf-8") as f:
        source = f.read()
    driver.execute_script(source)
    result = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document, {resultTypes: ['violations']})"
        ".then(r => done(r.violations.map(v => ({id: v.id, impact: v.impact, help: v.help,"
        " nodes: v.nodes.slice(0, 4).map(n => n.target.join(' '))}))))"
        ".catch(e => done([{id: 'axe-error', impact: 'critical', help: String(e), nodes: []}]));")
    return ["%s (%s): %s -- %s" % (v["id"], v["impact"], v["help"], ", ".join(v["nodes"]))
            for v in result if v["impact"] in impacts and v["id"] not in exclude_rules]


def screenshot(driver, name):
    path = os.path.join(artifacts_dir(), name + ".png")
    driver.save_screenshot(path)
    return path
