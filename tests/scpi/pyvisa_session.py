"""A PyVISA session with serve, as a lab script would have it; prints what it got as JSON."""
import json
import sys

import pyvisa

port = int(sys.argv[1])
rm = pyvisa.ResourceManager("@py")
load = rm.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET",
                        read_termination="\n", write_termination="\n", timeout=5000)
result = {
    "idn": load.query("*IDN?"),
    "voltage": load.query("MEAS:VOLT?"),
    "current_before": load.query("MEAS:CURR?"),
}
load.write("CURR 2.5")
load.write("INP ON")
result["set"] = load.query("CURR?")
result["input"] = load.query("INP?")
result["fetched"] = load.query_ascii_values("FETC:VOLT?")[0]
load.write("VOLTAGE:LEVEL:FOO 3")
result["error"] = load.query("SYST:ERR?")
result["no_error"] = load.query("SYST:ERR?")
load.write("INP OFF")
load.close()
print(json.dumps(result))
