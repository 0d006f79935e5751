// Esplora's answers: transactions, address histories in pages, the tip, a sync.
#include "Chains/Bitcoin/EsploraClient.h"
#include "FuzzSupport.h"

using namespace tarnwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string whole(reinterpret_cast<const char*>(data), size);
    try {
        // The whole input is first read as one transaction answer; below, the same bytes are cut
        // into successive replies.
        static_cast<void>(btc::EsploraClient::parseTransaction(whole));
    } catch (const std::exception&) {
    }
    // Each NUL-separated piece of the input answers the next request, in order, until the pieces
    // run out.
    const auto http = std::make_shared<fuzz::CannedHttpClient>(data, size);
    btc::EsploraClient client("http://127.0.0.1:9", http);
    try {
        // The first exception ends the sequence, so later calls run only when the earlier ones
        // accepted their pieces.
        static_cast<void>(client.tipHeight());
        static_cast<void>(client.addressTransactions("tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx"));
        static_cast<void>(client.sync(btc::SyncRequest{{"tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx"}}, 1));
    } catch (const std::exception&) {
    }
    return 0;
}
