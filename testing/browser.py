"""Headless chromium through chromedriver for the web app's tests, and where their screenshots go."""
import os

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

from domivo_harness import HOST, binary_dir

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def artifacts_dir():
    """Screenshots are kept here (DOMIVO_ARTIFACTS, or artifacts/ in the build folder)."""
    path = os.environ.get("DOMIVO_ARTIFACTS") or os.path.join(binary_dir(), "artifacts")
    os.makedirs(path, exist_ok=True)
    return path


def start_browser(width=1280, height=900):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=%d,%d" % (width, height)):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(30)
    return driver


def app_url(service, route=""):
    """The web app of a running DomivoService, at a route such as "month" or "day/2026-12-15"."""
    return "http://%s:%d/app/#/%s" % (HOST, service.port, route)


def wait_for(driver, condition, timeout=15):
    """Waits until condition(driver) is truthy and answers it."""
    return WebDriverWait(driver, timeout).until(condition)


def screenshot(driver, name):
    path = os.path.join(artifacts_dir(), name + ".png")
    driver.save_screenshot(path)
    return path
