#!/usr/bin/env python3
"""Reads a metrics page over HTTP and parses it with prometheus_client's text
parser, as Prometheus' own tools read it. Prints one JSON object per scrape:
{"status": HTTP status, "type": Content-Type, "families": {name: type},
 "samples": [[name, labels, value], ...]}; a value that is no number (NaN)
is given as the string "NaN". A page that does not parse ends the script
with status 1 and the parser's message.

    scrapemetrics.py URL [SCRAPES]
"""
import json
import math
import sys
import urllib.error
import urllib.request

from prometheus_client.parser import text_string_to_metric_families


def scrape(url):
    try:
        with urllib.request.urlopen(url, timeout=30) as response:
            status = response.status
            content_type = response.headers.get("Content-Type", "")
            body = response.read().decode("utf-8")
    except urllib.error.HTTPError as error:
        return {"status": error.code, "type": "", "families": {}, "samples": []}
    families = {}
    samples = []
    for family in text_string_to_metric_families(body):
        families[family.name] = family.type
        for sample in family.samples:
            value = "NaN" if math.isnan(sample.value) else sample.value
            samples.append([sample.name, sample.labels, value])
    return {"status": status, "type": content_type, "families": families, "samples": samples}


def main():
    url = sys.argv[1]
    scrapes = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    for _ in range(scrapes):
        print(json.dumps(scrape(url)), flush=True)


if __name__ == "__main__":
    main()
