#!/usr/bin/env python3
"""Checks that every picture and link of an HTML page resolves offline.

    check_guide.py PAGE.html

A relative address must name a file beside the page (or below it), an
address "#name" an element of the page with that id. An address that leaves
the page's folder, or goes to the network, fails: the guide ships as files.
"""

import html.parser
import os
import sys
import urllib.parse


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids = set()
        self.addresses = []  # (tag, attribute, value)

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("id", "name") and value:
                self.ids.add(value)
            if (tag, name) in (("a", "href"), ("img", "src"), ("link", "href"), ("script", "src")):
                self.addresses.append((tag, name, value or ""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_guide.py PAGE.html")
    path = sys.argv[1]
    folder = os.path.dirname(os.path.abspath(path))
    page = Page()
    with open(path, encoding="utf-8") as f:
        page.feed(f.read())

    problems = []
    pictures = 0
    for tag, name, value in page.addresses:
        parts = urllib.parse.urlsplit(value)
        if tag == "img":
            pictures += 1
        if parts.scheme or parts.netloc:
            problems.append(f"{tag} {name}={value}: not a file beside the page")
            continue
        if parts.path:
            target = os.path.normpath(os.path.join(folder, urllib.parse.unquote(parts.path)))
            if not target.startswith(folder + os.sep):
                problems.append(f"{tag} {name}={value}: outside the page's folder")
            elif not os.path.isfile(target):
                problems.append(f"{tag} {name}={value}: no such file")
        elif parts.fragment and parts.fragment not in page.ids:
            problems.append(f"{tag} {name}={value}: no element with that id")
        elif not parts.fragment:
            problems.append(f"{tag} {name}: empty address")

    for problem in problems:
        print(f"{os.path.basename(path)}: {problem}", file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"{os.path.basename(path)}: {len(page.addresses)} links and pictures resolve ({pictures} pictures)")


if __name__ == "__main__":
    main()
