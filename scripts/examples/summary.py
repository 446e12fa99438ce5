# Prints the readings as JSON, sorted by sensor. It runs here, under the
# desktop's Python 2.7, but the device's Python 2.2 has neither the json
# module nor sorted(): kestrune --check says so before it goes to a device.
import json

readings = {"north": [12, 15, 11], "south": [9, 10]}
print json.dumps(sorted(readings.items()))
