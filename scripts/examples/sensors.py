# Prints the average of each sensor's readings. The sensor "east" has none
# yet, so the division fails: the error report shows where, and
# kestrune --debug stops there.
readings = {"north": [12, 15, 11], "south": [9, 10], "east": []}


def average(values):
    total = 0
    for value in values:
        total = total + value
    return total / len(values)


averages = [(name, average(readings[name])) for name in ("north", "south", "east")]
for name, value in averages:
    print name, value
