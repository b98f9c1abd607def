#!/usr/bin/env python3
"""Turns the German guide (Markdown) into one HTML page for the release.

    guide_html.py Anleitung.md Anleitung.html TITLE

Pictures and links stay relative: the page expects its pictures beside it.
"""

import html
import sys

import markdown

PAGE = """<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<style>
body {{ font-family: "Segoe UI", Tahoma, sans-serif; max-width: 52em; margin: 1em auto; padding: 0 1em; line-height: 1.45; color: #1a1a1a; }}
h1, h2, h3 {{ color: #2b3a4a; }}
h2 {{ border-bottom: 1px solid #c8d0d8; padding-bottom: 0.2em; margin-top: 1.8em; }}
code, pre {{ font-family: Consolas, "Courier New", monospace; background: #f2f4f6; }}
pre {{ padding: 0.6em; overflow-x: auto; }}
table {{ border-collapse: collapse; margin: 0.8em 0; }}
th, td {{ border: 1px solid #c8d0d8; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }}
th {{ background: #e8ecf0; }}
img {{ max-width: 100%; border: 1px solid #c8d0d8; }}
</style>
</head>
<body>
{body}
</body>
</html>
"""


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: guide_html.py Anleitung.md Anleitung.html TITLE")
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    body = markdown.markdown(
        text,
        extensions=["tables", "fenced_code", "toc", "sane_lists"],
        extension_configs={"toc": {"toc_depth": "2-3"}},
        output_format="html",
    )
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as f:
        f.write(PAGE.format(title=html.escape(sys.argv[3]), body=body))


if __name__ == "__main__":
    main()
