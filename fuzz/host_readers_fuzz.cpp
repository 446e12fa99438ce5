// libFuzzer harness for the host layer's readers of outside bytes and for
// the launcher's command-line splitter.
//
// The first byte chooses: 0 a resource image (then every entry's data is
// also read as a menu and as a dialog template), 1 a menu template, 2 a
// dialog template, 3 a converted command line; the rest is the input.
#include "launcher/kestrune.h"
#include "user/dialogs.h"
#include "user/menus.h"
#include "user/resources.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const BYTE *input = data + 1;
    size_t length = size - 1;
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<BYTE> copy(input, input + length);
    std::vector<host_resource_entry> entries;
    std::vector<host_menu_item> items;
    host_dialog_template dialog;
    switch (data[0] % 4) {
    case 0:
        if (host_read_resource_image(copy.data(), copy.size(), entries)) {
            for (const host_resource_entry &e : entries) {
                if (e.offset + e.size > copy.size())
                    std::abort();
                std::vector<BYTE> part(copy.begin() + static_cast<long>(e.offset),
                                       copy.begin() + static_cast<long>(e.offset + e.size));
                host_read_menu_template(part.data(), part.size(), items);
                host_read_dialog_template(part.data(), part.size(), dialog);
            }
        }
        break;
    case 1:
        host_read_menu_template(copy.data(), copy.size(), items);
        break;
    case 2:
        host_read_dialog_template(copy.data(), copy.size(), dialog);
        break;
    default: {
        std::vector<char> text(input, input + length);
        text.push_back(0);
        char *own[ARGUMENT_VECTOR_ROOM];
        char **vector = own;
        int count = 0;
        if (split_converted_line(text.data(), &count, &vector) > 0) {
            for (int i = 1; i < count; i++) {
                if (vector[i] < text.data() || vector[i] >= text.data() + text.size())
                    std::abort();
            }
        }
        if (vector != own)
            std::free(vector);
        break;
    }
    }
    return 0;
}
