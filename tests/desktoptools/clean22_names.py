# Valid Python 2.2 without the generators import: yield is an ordinary name
# then, and so are as and with, which later versions reserve.
yield = 1
as = yield + 1
with = [as]
print yield, as, with
