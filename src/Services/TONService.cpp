/*
 * Implements the TON account. configure and switchNetwork keep the address and network in a
 * ChainAccount, and the network choice is read from and written to preferences. Every request goes
 * through a ToncenterClient that client() builds per call, and all of them share one
 * RequestSpacing. estimateSend records the selected network in a PreparedTONSend. send refuses
 * unless that network is still selected, derives the key again, reads the sequence number and
 * signs a v4 wallet transfer, either direct or as a jetton transfer through the account's own
 * jetton wallet. It then hands submission, and the look-up after a lost answer, to
 * submission::submitAndSettle.
 */
#include "Services/TONService.h"

#include "Chains/Hd/HdError.h"
#include "Chains/TON/Address.h"
#include "Chains/TON/JettonWallet.h"
#include "Chains/TON/TONError.h"
#include "Chains/TON/TransferSigner.h"
#include "Chains/TON/WalletKey.h"
#include "Chains/TON/WalletV4.h"
#include "Models/Submission.h"
#include "Models/TokenAmount.h"
#include "Models/WalletError.h"
#include "Platform/Base64.h"
#include "Utils/Hex.h"
#include "Utils/Url.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <stdexcept>

namespace tarnwell {

namespace {

// The USDT master is used on mainnet only: fetchBalances and myJettonWallet return on testnet
// before touching it, and estimateSend throws for USDT there.
constexpr const char* productionMainnetOrigin = ton::Network::mainnetOrigin;
constexpr const char* productionTestnetOrigin = ton::Network::testnetOrigin;
constexpr const char* mainnetUsdtMaster = ton::Network::mainnetUsdtMaster;
// The code of USDT's jetton wallets, a library the master hands out in get_jetton_data.
constexpr std::array<std::uint8_t, 32> usdtWalletCodeLibrary = {
    0x8f, 0x45, 0x2d, 0x7a, 0x4d, 0xfd, 0x74, 0x06, 0x6b, 0x68, 0x23, 0x65, 0x17, 0x72, 0x59, 0xed,
    0x05, 0x73, 0x44, 0x35, 0xbe, 0x76, 0xb5, 0xfd, 0x4b, 0xd5, 0xd8, 0xaf, 0x2b, 0x7c, 0x3d, 0x68};

// Text a server gave, as it may go into an explorer link.
std::optional<std::uint64_t> limitedAmount(const std::optional<BigUInt>& value)
{
    // Narrows a parsed amount to 64 bits. Text that does not parse, or a value above 2^64 - 1 such
    // as 18446744073709551616 base units, gives nullopt rather than a truncated number.
    if (!value || *value > std::numeric_limits<std::uint64_t>::max()) {
        return std::nullopt;
    }
    return value->convert_to<std::uint64_t>();
}

// How many of the wallet's newest transactions are searched for a message whose answer was lost.
constexpr unsigned recentTransactions = 16;

// Whether toncenter's text of a message hash (Base64, either alphabet, or hex) names this one.
bool namesMessage(std::string_view text, const std::array<std::uint8_t, 32>& hash)
{
    // Accepts three spellings of the same 32 bytes: standard Base64 with its padding, URL-safe
    // Base64 with or without the trailing '=', and hex.
    const ByteView bytes(hash.data(), hash.size());
    std::string standard = base64::encode(bytes);
    if (text == standard) {
        return true;
    }
    // Swapping '+' for '-' and '/' for '_' gives the URL-safe alphabet. The '=' padding stays in
    // place and is cut off only in the second comparison, where find returning npos keeps the
    // whole string.
    std::string urlSafe = standard;
    for (char& c : urlSafe) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    if (text == urlSafe || text == urlSafe.substr(0, urlSafe.find('='))) {
        return true;
    }
    // The text is lowered character by character and compared with Hex::bare's output. The length
    // check comes first, which also keeps std::equal within hex's bounds.
    const std::string hex = Hex::bare(bytes);
    return text.size() == hex.size() && std::equal(text.begin(), text.end(), hex.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace

// MARK: Service

TONService::Endpoints TONService::Endpoints::production() { return {productionMainnetOrigin, productionTestnetOrigin}; }

// Members are initialised in declaration order: preferences_, http_, clock_, endpoints_, then
// spacing_. clock_ has therefore already been moved in when spacing_ is built from it, and
// reordering the members in the header would give RequestSpacing an empty pointer.
TONService::TONService(std::shared_ptr<HttpClient> http, std::shared_ptr<Preferences> preferences,
                       std::shared_ptr<Clock> clock, Endpoints endpoints)
    : preferences_(std::move(preferences)),
      http_(std::move(http)),
      clock_(std::move(clock)),
      endpoints_(std::move(endpoints)),
      spacing_(std::make_shared<ton::RequestSpacing>(clock_, requestSpacing))
{
}

// The first callable picks the network; a missing preference, or one fromRawValue cannot read,
// falls back to testnet. The second callable ignores the network it is given, so both networks get
// the same derived address.
void TONService::configure(std::string_view mnemonic)
{
    account_.configure(
        [this] {
            const auto stored = preferences_->text(networkKey);
            return (stored ? ton::Network::fromRawValue(*stored) : std::nullopt).value_or(ton::Network::testnet);
        },
        [mnemonic](const ton::Network&) {
            const auto key = ton::WalletKey::fromMnemonic(mnemonic);
            if (!key) {
                throw WalletError::invalidMnemonic();
            }
            return key->wallet().address().toUserFriendly(false, false, true);
        });
}

bool TONService::isConfigured() const { return account_.isConfigured(); }
ton::Network TONService::currentNetwork() const { return account_.network(); }
std::optional<std::string> TONService::publicAddress() const { return account_.address(); }

// Gives ChainAccount a callable that stores the network's raw value under networkKey, the key
// configure reads back.
void TONService::switchNetwork(ton::Network to)
{
    account_.switchNetwork(
        to, [this](const ton::Network& network) { preferences_->set(networkKey, std::string(network.rawValue())); });
}

// A new client is built on each call, but all of them share spacing_, so the spacing holds across
// clients and networks; only the origin differs.
ton::ToncenterClient TONService::client(ton::Network network) const
{
    return ton::ToncenterClient(http_, spacing_, endpoints_.origin(network));
}

TONService::TONBalances TONService::fetchBalances(std::stop_token stop)
{
    // Throws before any request when configure has produced no address.
    const auto address = publicAddress();
    if (!address) {
        throw WalletError::internalError("TON not configured.");
    }
    // One network for the whole refresh, so TON and USDT figures never mix networks.
    const ton::Network network = currentNetwork();
    const ton::WalletInformation state = client(network).getWalletInformation(*address, stop);

    TONBalances balances;
    balances.nanotons = state.balance;
    // deployed is true only for an account state of exactly "active"; a missing state or any other
    // value counts as not deployed.
    balances.deployed = state.accountState == std::optional<std::string>("active");
    if (network == ton::Network::testnet) {
        return balances;
    }

    // A failed USDT look-up leaves usdtUnits at 0 instead of failing the refresh, so the TON
    // balance still comes back. Only a cancellation propagates, and a missing jetton wallet also
    // leaves 0.
    try {
        if (const auto jettonWallet = client(network).jettonWallet(*address, mainnetUsdtMaster, stop)) {
            balances.usdtUnits = jettonWallet->balance;
        }
    } catch (const HttpCancelled&) {
        throw;
    } catch (const std::exception&) {
        balances.usdtUnits = 0;
    }
    return balances;
}

std::optional<std::string> TONService::myJettonWallet(const std::string& address, ton::Network network,
                                                      std::stop_token stop) const
{
    // Returns nullopt on testnet, and whenever the server names no jetton wallet or one that does
    // not parse; estimateSend and send treat nullopt as having no USDT wallet.
    if (network == ton::Network::testnet) {
        return std::nullopt;
    }
    const auto jettonWallet = client(network).jettonWallet(address, mainnetUsdtMaster, stop);
    if (!jettonWallet || !jettonWallet->address) {
        return std::nullopt;
    }
    const auto parsed = ton::parseAddress(*jettonWallet->address);
    if (!parsed) {
        return std::nullopt;
    }
    // The message goes where the server says, so the server must name the contract that
    // holds this account's USDT and no other.
    const auto owner = ton::parseAddress(address);
    const auto master = ton::parseAddress(mainnetUsdtMaster);
    // Recomputes the stablecoin jetton wallet address locally from the owner, the master and
    // usdtWalletCodeLibrary. It throws when the server's address differs, and also when the owner
    // or the master fails to parse.
    if (!owner || !master
        || parsed->address
               != ton::stablecoinJettonWalletAddress(owner->address, master->address, usdtWalletCodeLibrary)) {
        throw WalletError::rpc("toncenter named a USDT jetton wallet that does not belong to this account.");
    }
    // The network is always mainnet here, because testnet returned above, so the second flag
    // passed is always false.
    return parsed->address.toUserFriendly(true, network == ton::Network::testnet, true);
}

TONService::PreparedTONSend TONService::estimateSend(std::string_view to, std::uint64_t amountUnits, bool isUSDT,
                                                     std::stop_token stop)
{
    // The recipient is validated before any request. A TON send makes no request at all and takes
    // the fixed tonTransferFee of 5,000,000. A USDT send must find the jetton wallet and takes
    // usdtTransferFee of 70,000,000.
    if (!validate(to)) {
        throw WalletError::invalidAddress();
    }
    const ton::Network network = currentNetwork();
    if (!isUSDT) {
        return PreparedTONSend(std::string(to), amountUnits, false, tonTransferFee, network);
    }
    if (network == ton::Network::testnet) {
        throw WalletError::internalError("USDT is not available on TON testnet.");
    }
    const auto address = publicAddress();
    // Without an address, for example before configure, this finds no jetton wallet and throws the
    // same error as a zero balance.
    const auto jettonWallet = address ? myJettonWallet(*address, network, stop) : std::nullopt;
    if (!jettonWallet) {
        throw WalletError::internalError("No USDT jetton wallet found for this account (balance is 0).");
    }
    return PreparedTONSend(std::string(to), amountUnits, true, usdtTransferFee, network);
}

std::string TONService::send(const PreparedTONSend& prepared, std::string_view mnemonic, std::stop_token stop)
{
    const auto address = publicAddress();
    if (!address) {
        throw WalletError::internalError("TON not configured.");
    }
    // The send goes only where it was reviewed; every request below uses that network.
    const ton::Network network = prepared.network();
    // A send reviewed before a switchNetwork is refused here, before the key is derived or any
    // request is made.
    if (currentNetwork() != network) {
        throw WalletError::internalError(
            "The TON network changed after this send was reviewed. Review the send again.");
    }
    // Held only until the transfer is signed.
    auto key = ton::WalletKey::fromMnemonic(mnemonic);
    if (!key) {
        throw WalletError::invalidMnemonic();
    }
    const auto own = ton::parseAddress(*address);
    // The phrase must derive the very address configure stored; a different phrase throws before
    // any request.
    if (!own || key->wallet().address() != own->address) {
        throw WalletError::internalError("The recovery phrase does not belong to this TON account.");
    }
    if (!validate(prepared.recipient())) {
        throw WalletError::invalidAddress();
    }

    // The sequence number, only from a successful answer.
    const ton::WalletInformation state = client(network).getWalletInformation(*address, stop);
    std::uint32_t seqno = 0;
    // A sequence number that is reported but unreadable throws rather than falling back to 0.
    if (state.hasSeqno) {
        if (!state.seqno) {
            throw WalletError::rpc("toncenter sent an unreadable sequence number.");
        }
        seqno = *state.seqno;
    } else {
        // A wallet that is not deployed yet starts at 0; a deployed one must say its number.
        if (!state.accountState || *state.accountState == "active") {
            // Also reached when the account state is missing, which is treated like an active
            // wallet.
            throw WalletError::rpc("toncenter did not report the wallet's sequence number.");
        }
    }

    ton::TransferOrder order;
    order.mode = sendMode;
    // For USDT, the outer message goes to the account's own jetton wallet as bounceable and
    // carries usdtTransferFee in TON. The inner jetton transfer names the recipient as the new
    // owner and this account as responseAddress. The jetton wallet is looked up again here rather
    // than taken from estimateSend.
    if (prepared.isUSDT()) {
        const auto jettonWallet = myJettonWallet(*address, network, stop);
        if (!jettonWallet) {
            throw WalletError::internalError("USDT jetton wallet not found.");
        }
        order.destination = *jettonWallet;
        order.amount = usdtTransferFee;
        order.bounceable = true;
        ton::JettonTransferOrder jetton;
        jetton.queryId = 0;
        jetton.jettonAmount = prepared.amountUnits();
        jetton.toOwner = prepared.recipient();
        jetton.responseAddress = *address;
        jetton.forwardAmount = jettonForwardAmount;
        order.jettonTransfer = std::move(jetton);
    } else {
        // A TON send goes straight to the recipient as a non-bounceable message carrying the
        // amount in nanotons.
        order.destination = prepared.recipient();
        order.amount = prepared.amountUnits();
        order.bounceable = false;
    }

    // expireAt is the current time plus validitySeconds and must fit in a uint32. The check
    // rejects a clock set before the epoch or within 300 seconds of 2^32 - 1. For example, a
    // unixNow of 1,700,000,000 gives an expireAt of 1,700,000,300.
    const auto unixNow = std::chrono::duration_cast<std::chrono::seconds>(clock_->wallNow().time_since_epoch()).count();
    if (unixNow < 0
        || unixNow > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max() - validitySeconds)) {
        throw WalletError::internalError("The system clock is outside the range of a TON transfer's expiry.");
    }
    const auto expireAt = static_cast<std::uint32_t>(unixNow + validitySeconds);

    ton::SignedTransfer signedTransfer;
    // Failures from either library become signingFailed, so their text is not passed on; an empty
    // BOC is treated the same way.
    try {
        signedTransfer = ton::signTransferMessage(*key, order, seqno, expireAt);
    } catch (const ton::TONError&) {
        throw WalletError::signingFailed();
    } catch (const hd::HdError&) {
        throw WalletError::signingFailed();
    }
    // The key is dropped once the transfer is signed, before any request of the submission.
    key.reset();
    if (signedTransfer.boc.empty()) {
        throw WalletError::signingFailed();
    }
    // The look-up reads the sequence number again. For example, after signing with 7, a reported 7
    // means the message is not in, while 8 sends the search through the newest recentTransactions
    // (16) transactions.
    const auto lookUp = [&] {
        // The wallet takes each sequence number once: not past ours, the message is not in.
        const ton::WalletInformation after = client(network).getWalletInformation(*address, stop);
        // A missing or unreadable number counts as not found, the same as one that has not moved
        // past ours.
        if (!after.seqno || *after.seqno <= seqno) {
            return submission::Finding::notFound();
        }
        // Past ours, it is ours only if the wallet's transaction took our very message: another
        // device with the same phrase may have used the number.
        bool numberTakenByAnother = false;
        for (const auto& transaction : client(network).recentTransactions(*address, recentTransactions, stop)) {
            const ton::CellRef& body = transaction.externalBody;
            // A transaction is ours when its inbound message hash, in any spelling namesMessage
            // accepts, equals the message hash or the normalized hash, or when its external body
            // hashes to the signed body hash.
            const bool ours = namesMessage(transaction.inMessageHash, signedTransfer.messageHash)
                           || namesMessage(transaction.inMessageHash, signedTransfer.normalizedHash)
                           || (body && body->hash() == signedTransfer.bodyHash);
            if (ours) {
                // An unreadable out-message count gives noAnswer, so the outcome stays open
                // instead of being guessed.
                if (!transaction.outMessages) {
                    return submission::Finding::noAnswer();
                }
                // Mode 3 skips a message the wallet cannot pay for: the number is used, the
                // transfer never left.
                if (*transaction.outMessages == 0) {
                    return submission::Finding::failed(WalletError::internalError(
                        "The wallet took this send's message (sequence number " + std::to_string(seqno)
                        + ") but sent nothing out, so nothing was transferred."));
                }
                return submission::Finding::sent();
            }
            // A transaction exists only for an order the wallet accepted at its number then.
            if (body && ton::WalletV4::orderSequenceNumber(body) == seqno) {
                numberTakenByAnother = true;
            }
        }
        if (numberTakenByAnother) {
            return submission::Finding::failed(
                WalletError::internalError("Another message used the wallet's sequence number " + std::to_string(seqno)
                                           + " first, so this send can no longer go through."));
        }
        return submission::Finding::notFound();
    };
    // Explorers and toncenter's index find the message by its normalized hash.
    const std::string messageHash =
        Hex::bare(ByteView(signedTransfer.normalizedHash.data(), signedTransfer.normalizedHash.size()));
    // The address is passed as the id returned when the look-up finds the send, and the hex
    // normalized hash as the explorer id. Submission is a single submitBoc whose answer is pushed
    // into the list.
    return submission::submitAndSettle(
        {*address, "the wallet's message " + messageHash + " with sequence number " + std::to_string(seqno),
         messageHash},
        [&](std::vector<submission::Answer>& answers) {
            answers.push_back(client(network).submitBoc(signedTransfer.boc, stop));
        },
        lookUp);
}

bool TONService::validate(std::string_view address) { return ton::isValidAddress(address); }

std::string TONService::formatTON(std::uint64_t nanotons)
{
    return TokenAmount::format(BigUInt(nanotons), tonDecimals, 6);
}

// TokenAmount::parse scales by tonDecimals (9), and limitedAmount then narrows the result to 64
// bits.
std::optional<std::uint64_t> TONService::parseTON(std::string_view text)
{
    return limitedAmount(TokenAmount::parse(text, tonDecimals));
}

std::optional<std::uint64_t> TONService::parseUSDT(std::string_view text)
{
    // Uses usdtDecimals (6), so the same text yields 1,000 times fewer base units than parseTON.
    return limitedAmount(TokenAmount::parse(text, usdtDecimals));
}

} // namespace tarnwell
