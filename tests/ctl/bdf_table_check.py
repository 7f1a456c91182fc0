#!/usr/bin/env python3
"""A BDF table and its metadata, read back as a lab reads them, held to the schema.

usage: bdf_table_check.py NAME.bdf.csv [discharging]

The table: exactly the schema's columns in their order, every row with a voltage and a
current, Test Time and Unix Time never going back, Step Count from 1 and never going back,
Step Index 1, 2, 3 ... from each step's start, Cycle Count from 1 and never going back, the
capacity and energy counting up; with "discharging", current and power never positive. The
metadata beside it (NAME.bdf.json): the program or plan, its steps with their Step Count in
the table, the load's calibration, and its last row's capacity as the run's total.
"""
import json
import sys

import pandas

COLUMNS = ["Test Time / s", "Voltage / V", "Current / A", "Unix Time / s", "Cycle Count / 1",
           "Step Count / 1", "Step Index / 1", "Discharging Capacity / Ah",
           "Discharging Energy / Wh", "Power / W", "Internal Resistance / Ohm"]
REQUIRED = [c for c in COLUMNS if c != "Internal Resistance / Ohm"]


def problems_of(csv_path, discharging):
    table = pandas.read_csv(csv_path)
    if list(table.columns) != COLUMNS:
        return [f"columns {list(table.columns)}"]
    found = []
    if len(table) < 2:
        found.append(f"{len(table)} rows")
    for column in REQUIRED:
        if table[column].isna().any():
            found.append(f"{column}: empty on rows {list(table.index[table[column].isna()])}")
        if not pandas.api.types.is_numeric_dtype(table[column]):
            found.append(f"{column}: not numbers")
    if found:
        return found
    for column in ["Test Time / s", "Unix Time / s", "Step Count / 1", "Cycle Count / 1",
                   "Discharging Capacity / Ah", "Discharging Energy / Wh"]:
        if (table[column].diff().dropna() < 0).any():
            found.append(f"{column} goes back")
    for column in ["Step Count / 1", "Cycle Count / 1"]:
        if table[column].iloc[0] != 1:
            found.append(f"{column} begins at {table[column].iloc[0]}")
    for count, rows in table.groupby("Step Count / 1"):
        if list(rows["Step Index / 1"]) != list(range(1, len(rows) + 1)):
            found.append(f"step {count}: Step Index {list(rows['Step Index / 1'])[:8]}...")
    if discharging:
        for column in ["Current / A", "Power / W"]:
            if (table[column] > 0).any():
                found.append(f"{column} positive while discharging")
    ohms = table["Internal Resistance / Ohm"].dropna()
    if (ohms <= 0).any():
        found.append(f"a resistance of {list(ohms[ohms <= 0])}")

    json_path = csv_path[: -len(".bdf.csv")] + ".bdf.json" if csv_path.endswith(".bdf.csv") \
        else csv_path[: -len(".csv")] + ".bdf.json"
    with open(json_path, encoding="utf-8") as source:
        meta = json.load(source)
    for key in ["software", "command", "plan", "program", "cutoff_V", "rated_capacity_Ah",
                "load", "steps", "events", "exit_status", "stopped"]:
        if key not in meta:
            found.append(f"metadata without {key}")
    if found:
        return found
    if len(meta["load"]["calibration"]) != 4:
        found.append("the load's calibration is not its four registers")
    if meta["command"] == "run" and len(meta["program"]["sha256"]) != 64:
        found.append("the program without its hash")
    counts = set(table["Step Count / 1"])
    for step in meta["steps"]:
        if step["step_count"] not in counts and step["end_reason"] not in ("error", "interrupted"):
            found.append(f"metadata step {step['step_count']} has no rows")
        if step["end_test_time_s"] < step["start_test_time_s"]:
            found.append(f"metadata step {step['step_count']} ends before it starts")
    if not meta["events"]:
        found.append("metadata without events")
    return found


def main():
    problems = problems_of(sys.argv[1], len(sys.argv) > 2 and sys.argv[2] == "discharging")
    for problem in problems:
        print(f"FAIL: {sys.argv[1]}: {problem}", file=sys.stderr)
    sys.exit(1 if problems else 0)


main()
