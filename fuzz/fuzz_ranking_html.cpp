// Any text as the ranking page's source: parsed leniently and walked as the
// song spider walks it, entry by entry. Only a missing part may fail, with a
// std::runtime_error.

#include "fuzz_check.h"
#include "music_by_songsall.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const html::Document page(fuzzText(data, size));
    QList<html::Element> items;
    try {
        items = rankingItems(page.root());
    } catch (const std::runtime_error &) {
        return 0;
    }
    for (const html::Element &item : items) {
        FUZZ_CHECK(!item.isNull(), "a ranking item is a null element");
        try {
            const RowRecord entry = rankingEntry(item);
            FUZZ_CHECK(entry.size() == 3, "an entry without its three fields");
        } catch (const std::runtime_error &) {
            break; // the walk stops at an incomplete entry
        }
        (void)item.text();
    }
    return 0;
}
