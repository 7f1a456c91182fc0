"""Every command the manual lists, through PyVISA as a lab script sends it: each row a line,
then the error it leaves, against what the manual says it answers. Prints a JSON report:
the rows that answered otherwise, the commands of the manual's list that no row covers.

usage: pyvisa_conformance.py PORT MANUAL_PAGE
"""
import json
import re
import sys

import pyvisa

NO_ERROR = r'0,"No error"'
NUMBER = r"\d+(?:\.\d+)?"

# (header as the manual lists it, line, reply of the line then ';' and SYST:ERR?, a regex)
ROWS = [
    ("*IDN?", "*IDN?", r"Pelmora,DC load 60V 50A,unit 1,[^;]+;" + NO_ERROR),
    ("*RST", "INP ON;*RST;:INP?", "0;" + NO_ERROR),
    ("*CLS", "FOO;*CLS", NO_ERROR),
    ("*ESE", "*ESE 1.5", NO_ERROR),
    ("*ESE?", "*ESE?", "2;" + NO_ERROR),
    ("*ESR?", "*ESE 0;FOO;*ESR?;*ESR?", r'32;0;-113,"Undefined header"'),
    ("*OPC", "*CLS;*OPC;*ESR?", "1;" + NO_ERROR),
    ("*OPC?", "*OPC?", "1;" + NO_ERROR),
    ("*SRE", "*SRE 32", NO_ERROR),
    ("*SRE?", "*SRE?", "32;" + NO_ERROR),
    ("*STB?", "*CLS;*ESE 32;FOO;*STB?", r'100;-113,"Undefined header"'),
    ("*WAI", "*CLS;*WAI", NO_ERROR),
    ("*TST?", "*TST?", "0;" + NO_ERROR),
    ("SYSTem:ERRor[:NEXT]?", "FOO;SYSTem:ERRor:NEXT?", r'-113,"Undefined header";' + NO_ERROR),
    ("SYSTem:ERRor:ALL?", "FOO;CURR 99;SYST:ERR:ALL?",
     r'-113,"Undefined header",-222,"Data out of range;[^"]*";' + NO_ERROR),
    ("SYSTem:ERRor:COUNt?", "FOO;BAR;SYST:ERR:COUN?;:SYST:ERR:ALL?",
     r'2;-113,"Undefined header",-113,"Undefined header";' + NO_ERROR),
    ("SYSTem:VERSion?", "SYST:VERS?", "1999.0;" + NO_ERROR),
    ("STATus:OPERation:ENABle", "STAT:OPER:ENAB 256", NO_ERROR),
    ("STATus:OPERation:ENABle?", "STAT:OPER:ENAB?", "256;" + NO_ERROR),
    ("STATus:OPERation:CONDition?", "*SRE 0;*ESE 0;INP ON;:STAT:OPER:COND?;*STB?", "256;144;" + NO_ERROR),
    ("STATus:OPERation[:EVENt]?", "INP OFF;:STAT:OPER:COND?;:STAT:OPER:EVEN?;:STAT:OPER?",
     "0;256;0;" + NO_ERROR),
    ("STATus:QUEStionable:ENABle", "STAT:QUES:ENAB 1024", NO_ERROR),
    ("STATus:QUEStionable:ENABle?", "STAT:QUES:ENAB?", "1024;" + NO_ERROR),
    ("STATus:QUEStionable:CONDition?", "MEAS:VOLT?;:STAT:QUES:COND?", NUMBER + ";0;" + NO_ERROR),
    ("STATus:QUEStionable[:EVENt]?", "STAT:QUES?;:STAT:QUES?", r"\d+;0;" + NO_ERROR),
    ("STATus:PRESet", "STAT:PRES;:STAT:OPER:ENAB?;:STAT:QUES:ENAB?", "0;0;" + NO_ERROR),
    ("MEASure[:SCALar]:VOLTage[:DC]?", "MEAS:SCAL:VOLT:DC?;:MEAS:VOLT?", r"\d+\.\d;\d+\.\d;" + NO_ERROR),
    (":CURRent[:DC]?", "MEAS:CURR:DC?", r"\d+\.\d\d;" + NO_ERROR),
    (":POWer[:DC]?", "MEAS:POW?", r"\d+\.\d\d;" + NO_ERROR),
    (":RESistance?", "MEAS:RES?", r"\d+;" + NO_ERROR),
    (":TEMPerature?", "MEAS:TEMP?;TEMP? 1;TEMP? 2;TEMP? 3", r'\d+;\d+;\d+;-224,"Illegal parameter value;sensor 1 or 2"'),
    (":CAPacity?", "MEAS:CAP?", r"\d+\.\d{3};" + NO_ERROR),
    (":ENERgy?", "MEAS:ENER?", r"\d+;" + NO_ERROR),
    (":TIME?", "MEAS:TIME?", r"\d+;" + NO_ERROR),
    ("MEASure:ALL?", "MEAS:ALL?", r"(?:[\d.]+,){8}[\d.]+;" + NO_ERROR),
    ("READ[:SCALar]:...", "READ:VOLT?;CURR?;:READ:SCAL:ALL?", r"\d+\.\d;\d+\.\d\d;(?:[\d.]+,){8}[\d.]+;" + NO_ERROR),
    ("FETCh[:SCALar]:...", "MEAS:VOLT?;:FETC:VOLT?;:FETC:ALL?",
     r"(\d+\.\d);\1;\1,(?:[\d.]+,){7}[\d.]+;" + NO_ERROR),
    ("[SOURce:]FUNCtion", "FUNC VOLT;FUNC?;:SOUR:FUNC RES;FUNC?;:FUNC CURR", "VOLT;RES;" + NO_ERROR),
    ("MODE", "MODE POW;MODE?;:MODE CURR;MODE?", "POW;CURR;" + NO_ERROR),
    ("[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]",
     "CURR 2.5;CURR?;:SOUR:CURR:LEV:IMM:AMPL 2500mA;:CURR? MAX;CURR? MIN;CURR? DEF;:CURR DEF;CURR?",
     "2.50;50.00;0.00;0.00;0.00;" + NO_ERROR),
    ("VOLTage", "VOLT 12.3;VOLT?;VOLT? DEF", "12.3;60.0;" + NO_ERROR),
    ("POWer", "POW 100.25W;POW?", "100.25;" + NO_ERROR),
    ("RESistance", "RES 1.2kOHM;RES?", "1200;" + NO_ERROR),
    ("INPut[:STATe]", "INP 1.0;INP?;:INP:STAT OFF;:INP?", "1;0;" + NO_ERROR),
    ("OUTPut[:STATe]", "OUTP ON;OUTP?;:OUTP 0;OUTP?", "1;0;" + NO_ERROR),
    # The errors of the manual's list.
    ("", "CU#RR 1", r'-102,"Syntax error"'),
    ("", "CURR lots", r'-104,"Data type error"'),
    ("", "CURR 1,2", r'-108,"Parameter not allowed"'),
    ("", "CURR", r'-109,"Missing parameter"'),
    ("", "MEAS:VOLT:DC?;CURR?", r'\d+\.\d;-113,"Undefined header"'),
    ("", "CURR 2V", r'-131,"Invalid suffix"'),
    ("", "CURR 1.255", r'-222,"Data out of range;the load takes 0 to 50.00 A in steps of 0.01 A"'),
    ("", "RES 4.5", r'-222,"Data out of range;[ -~]*OHM[ -~]*"'),
    ("", "FUNC FREQ", r'-224,"Illegal parameter value;[^"]*"'),
]


def roff_words(line):
    """A font macro's arguments as the reader sees them: alternating fonts joined."""
    macro, _, rest = line.partition(" ")
    args = re.findall(r'"([^"]*)"|(\S+)', rest)
    text = [a or b for a, b in args]
    joined = "".join(text) if macro in (".BR", ".RB", ".BI", ".IB", ".IR", ".RI") else " ".join(text)
    return re.sub(r"\\f[BIPR]|\\-|\\%|\\ ", lambda m: "-" if m.group() == "\\-" else "", joined)


def manual_commands(page):
    """The headers of the manual's SCPI list: the tags of its items."""
    text = open(page, encoding="utf-8").read()
    section = text.split(".SH SCPI\n", 1)[1].split("\n.SH ", 1)[0]
    lines = section.splitlines()
    headers = []
    for i, line in enumerate(lines[:-1]):
        if line != ".TP":
            continue
        for part in roff_words(lines[i + 1]).split(", "):
            word = part.split(" ")[0]
            if re.match(r"^(?:\*[A-Z]{3}\??|\[?[A-Z][A-Za-z:\[\]]*\??)$", word) and re.search("[a-z*]", word):
                headers.append(word)
    return headers


def main():
    port, page = int(sys.argv[1]), sys.argv[2]
    rm = pyvisa.ResourceManager("@py")
    load = rm.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET",
                            read_termination="\n", write_termination="\n", timeout=5000)
    failures = []
    for header, line, expected in ROWS:
        got = load.query(line + ";:SYST:ERR?")
        if not re.fullmatch(expected, got):
            failures.append({"header": header, "line": line, "got": got, "expected": expected})
    # A failed query leaves the others of its line answered in order; a line whose only
    # query fails has no reply, which PyVISA meets as its time-out.
    both = load.query("MEAS:VOLT?;BAD?;CURR?")
    if not re.fullmatch(r"\d+\.\d;\d+\.\d\d", both):
        failures.append({"line": "MEAS:VOLT?;BAD?;CURR?", "got": both})
    load.timeout = 500
    try:
        alone = load.query("BAD?")
        failures.append({"line": "BAD?", "got": alone, "expected": "no reply"})
    except pyvisa.errors.VisaIOError as error:
        if error.error_code != pyvisa.constants.StatusCode.error_timeout:
            failures.append({"line": "BAD?", "got": str(error)})
    load.timeout = 5000
    after = load.query("SYST:ERR:ALL?")
    if after != '-113,"Undefined header",-113,"Undefined header"':
        failures.append({"line": "SYST:ERR:ALL? after both", "got": after})
    load.write("INP OFF")
    load.close()
    listed = manual_commands(page)
    covered = {header for header, _, _ in ROWS}
    print(json.dumps({
        "rows": len(ROWS),
        "failures": failures,
        "listed": listed,
        "uncovered": [h for h in listed if h not in covered],
        "unlisted": [h for h in covered if h and h not in " ".join(roff_words(l) for l in
                                                                  open(page, encoding="utf-8").read().splitlines())],
    }))


main()
