#!/usr/bin/env python3
"""Takes the README's picture of the page in headless Chromium: a download
under way through the serial stand-in of the tests.

Usage: screenshot-web.py [FILE]   (default docs/screenshot-web.png; run by
scripts/screenshot-web.sh, which builds the page first)"""

import os
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import support  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "docs", "screenshot-web.png")
    driver = support.start_chromium()
    try:
        driver.set_window_size(760, 720)
        support.open_page(driver)
        driver.execute_script("window.__serialFake.nextChoice = 0;")
        driver.find_element("id", "port-choose").click()
        Select(driver.find_element("id", "baud")).select_by_value("19200")
        with tempfile.TemporaryDirectory() as folder:
            for name, data in (("racer.bin", bytes(range(256)) * 96),
                               ("racer.cfg", b"[mapping]\n$0000 - $2FFF = $5000\n")):
                path = os.path.join(folder, name)
                with open(path, "wb") as f:
                    f.write(data)
                driver.find_element("id", "binary" if name.endswith(".bin") else "config") \
                    .send_keys(path)
            driver.find_element("id", "download").click()
            support.wait_for(lambda: driver.execute_script(
                "return document.getElementById('progress').value >= 10000;"), "progress")
            time.sleep(0.3)
            driver.save_screenshot(out)
            driver.find_element("id", "cancel").click()
    finally:
        support.stop_chromium(driver)
    print(out)


if __name__ == "__main__":
    main()
