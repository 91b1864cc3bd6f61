#!/usr/bin/python3
"""Parses a metrics page with the Prometheus client's own text parser and
prints its samples as JSON: [{"family", "type", "name", "labels", "value"}].

  parse_metrics.py METRICS.txt
"""

import json
import sys

try:
    from prometheus_client.parser import text_string_to_metric_families
except ImportError:
    sys.exit("parse_metrics.py: python3-prometheus-client is missing (scripts/install-deps.sh)")

with open(sys.argv[1], encoding="utf-8") as metrics:
    text = metrics.read()
samples = []
for family in text_string_to_metric_families(text):
    for sample in family.samples:
        samples.append({"family": family.name, "type": family.type, "name": sample.name,
                        "labels": sample.labels, "value": sample.value})
sample_lines = [line for line in text.splitlines() if line and not line.startswith("#")]
if len(sample_lines) != len(samples):
    sys.exit(f"parse_metrics.py: {len(sample_lines)} sample lines, {len(samples)} samples parsed")
json.dump(samples, sys.stdout)
