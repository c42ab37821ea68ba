"""scripts/serve-web.py: the types the page needs, compressed for browsers
that take gzip, and an unchanged file not sent again."""

import gzip
import http.client
import os
import threading
import unittest

import support


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = support.serve_web.make_server(support.PAGE, 0)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def get(self, path, **headers):
        """(status, headers, body) of a GET; no redirect is followed."""
        connection = http.client.HTTPConnection("127.0.0.1", self.server.server_address[1],
                                                timeout=support.WAIT_S)
        try:
            connection.request("GET", "/" + path, headers=headers)
            response = connection.getresponse()
            return response.status, response.headers, response.read()
        finally:
            connection.close()

    def test_each_type_and_its_compression(self):
        cases = [
            # path, file, type, compressed for gzip
            ("", "index.html", "text/html", True),
            ("js/main.js", "js/main.js", "text/javascript", True),
            ("js/kestrelwing-builder.wasm", "js/kestrelwing-builder.wasm", "application/wasm", True),
            ("style.css", "style.css", "text/css", True),
            ("manifest.webmanifest", "manifest.webmanifest", "application/manifest+json", True),
            ("icons/kestrelwing-192.png", "icons/kestrelwing-192.png", "image/png", False),
        ]
        for path, name, kind, compressed in cases:
            with open(os.path.join(support.PAGE, name), "rb") as f:
                content = f.read()
            with self.subTest(path):
                status, headers, body = self.get(path, **{"Accept-Encoding": "gzip, deflate"})
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], kind)
                self.assertEqual(headers["Content-Length"], str(len(body)))
                if compressed:
                    self.assertEqual(headers["Content-Encoding"], "gzip")
                    self.assertEqual(headers["Vary"], "Accept-Encoding")
                    self.assertEqual(gzip.decompress(body), content)
                    self.assertLess(len(body), len(content))
                else:
                    self.assertIsNone(headers["Content-Encoding"])
                    self.assertEqual(body, content)
                # A client that takes no gzip gets the file as it is.
                status, headers, body = self.get(path)
                self.assertEqual((status, headers["Content-Encoding"], body), (200, None, content))

    def test_an_unchanged_file_is_not_sent_again(self):
        for encoding in ("gzip", "identity"):
            with self.subTest(encoding):
                _, headers, _ = self.get("js/main.js", **{"Accept-Encoding": encoding})
                self.assertEqual(headers["Cache-Control"], "no-cache")
                status, _, body = self.get("js/main.js", **{
                    "Accept-Encoding": encoding, "If-Modified-Since": headers["Last-Modified"]})
                self.assertEqual((status, body), (304, b""))

    def test_a_folder_without_its_slash_is_redirected(self):
        status, headers, _ = self.get("js", **{"Accept-Encoding": "gzip"})
        self.assertEqual(status, 301)
        self.assertTrue(headers["Location"].endswith("/js/"))


if __name__ == "__main__":
    unittest.main()
