// The payload walk on arbitrary bytes with arbitrary size lists: the lists come from the input's
// first line (one list per ';'-separated group, groups split at '|'), the rest is the file.

#include "QxvPayload.h"

#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t split = 0;
    while (split < size && data[split] != '\n') {
        ++split;
    }
    const std::span<const std::uint8_t> file(data + (split < size ? split + 1 : size),
                                             size - (split < size ? split + 1 : size));
    qxv::PayloadWalker walker(file);
    std::u16string list;
    std::uint64_t previous = walker.Position();
    auto takeSlot = [&] {
        for (const qxv::ImageSpan& image : walker.TakeSlot(list)) {
            if (image.size == 0 || image.offset > file.size() ||
                image.size > file.size() - image.offset) {
                std::abort();
            }
        }
        if (walker.Position() < previous) { // the position never moves back (nor wraps)
            std::abort();
        }
        previous = walker.Position();
        list.clear();
    };
    for (std::size_t i = 0; i < split; ++i) {
        if (data[i] == '|') {
            takeSlot();
        } else {
            list.push_back(static_cast<char16_t>(data[i]));
        }
    }
    takeSlot();
    return 0;
}
