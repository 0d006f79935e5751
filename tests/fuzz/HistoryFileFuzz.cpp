// The history file as the next start finds it, and the save that follows.
#include "FuzzSupport.h"
#include "Services/HistoryStore.h"

#include <fstream>

using namespace tarnwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzz::scratchFolder() / "history.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    HistoryStore store(file);
    fuzz::tolerate([&] {
        const auto records = store.load();
        static_cast<void>(store.save(records));
    });
    return 0;
}
