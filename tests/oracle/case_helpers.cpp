// halvern's word, byte, colour and language helpers against the Windows
// headers' macros of the same names, over edge values (negative ones and
// ones wider than 16 bits among them) and random values from the seed.
// This is the Windows side; helpers.py gives the same lines from halvern.
// A language id is shown as the macro's result kept in a LANGID, the type
// the platform keeps it in.
#include "oracle.h"

#include <climits>
#include <vector>

namespace {

void show(const std::string &key, unsigned long value)
{
    oracle_value(key, std::to_string(value));
}

}  // namespace

int main(int argc, char **argv)
{
    oracle_random r = oracle_seeded(argc, argv);
    std::vector<int32_t> values = {0, 1, -1, 2, 255, 256, 564, 0x7F, 0x80, 0xFF, 0x100, 0x3FF, 0x400, 0x7FFF,
                                   0x8000, 0xFFFF, 0x10000, 0x1FFFF, 0x12345678, -0x8000, -0x8001, -256,
                                   -0x10000, INT_MAX, INT_MIN, INT_MIN + 1, 0x7FFF0000, -0x7FFF0000};
    size_t edges = values.size();
    for (int i = 0; i < 500; i++)
        values.push_back(static_cast<int32_t>(r.next()));
    for (size_t i = 0; i < values.size(); i++) {
        int32_t x = values[i];
        std::string at = (i < edges ? "edge." : "random.") + std::to_string(i) + "." + std::to_string(x);
        show("HIBYTE." + at, HIBYTE(x));
        show("LOBYTE." + at, LOBYTE(x));
        show("HIWORD." + at, HIWORD(x));
        show("LOWORD." + at, LOWORD(x));
    }
    // The three- and two-argument helpers over pairs and triples of the
    // values: every edge with every edge, then random ones.
    std::vector<int32_t> pairs;
    for (size_t i = 0; i < edges; i++)
        for (size_t j = 0; j < edges; j++)
            pairs.push_back(values[i]), pairs.push_back(values[j]);
    for (int i = 0; i < 1000; i++)
        pairs.push_back(values[r.below(static_cast<uint32_t>(values.size()))]),
            pairs.push_back(values[r.below(static_cast<uint32_t>(values.size()))]);
    for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
        int32_t a = pairs[k], b = pairs[k + 1];
        std::string at = std::to_string(k / 2) + "." + std::to_string(a) + "." + std::to_string(b);
        show("MAKELANGID." + at, static_cast<LANGID>(MAKELANGID(a, b)));
        int32_t c = values[(k / 2) % values.size()];
        show("RGB." + at + "." + std::to_string(c), RGB(a, b, c));
    }
    return 0;
}
