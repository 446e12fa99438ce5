# Prints the sensor readings as JSON where the runtime has a json module,
# else as Python's own repr: the device's Python 2.2 takes the second way.
try:
    import json
    encode = json.dumps
except ImportError:
    encode = repr

readings = {"north": [12, 15, 11], "south": [9, 10]}
names = readings.keys()
names.sort()
print encode([(name, readings[name]) for name in names])
