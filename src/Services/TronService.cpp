/*
 * Runs the wallet's Tron account: account_ keeps the selected network and the address derived from
 * the phrase, and each network operation builds a TronGridClient for the current network's
 * endpoint. estimateSend prices a TRX transfer by whether the recipient account exists, or a USDT
 * transfer by simulating the TRC-20 call for its energy, and records the network it priced on.
 * send refuses a prepared transfer from another network, builds the transaction on the latest
 * block, signs it locally with a key derived from the phrase, checks that the signature recovers
 * to the owner, and leaves broadcast and lookup to submission::submitAndSettle. The static helpers
 * parse, format and validate amounts and addresses.
 */
#include "Services/TronService.h"

#include "Chains/Hd/Base58.h"
#include "Chains/Hd/HdError.h"
#include "Chains/Tron/Address.h"
#include "Chains/Tron/Key.h"
#include "Chains/Tron/Signer.h"
#include "Chains/Tron/Transaction.h"
#include "Models/Submission.h"
#include "Models/TokenAmount.h"
#include "Models/WalletError.h"
#include "Platform/Paths.h"
#include "Utils/HexQuantity.h"
#include "Utils/Url.h"

#include <limits>

namespace tarnwell {
namespace {

using Network = tron::Network;

// Message passed to requireAddress, and reused in send when the stored address cannot be decoded.
constexpr const char* notConfigured = "Tron not configured.";
constexpr const char* noReferenceBlock = "Could not fetch the reference block.";

// Flat TRX transfer fees in sun; estimateSend picks one by whether the recipient's account already
// exists.
constexpr std::uint64_t existingAccountFeeSun = 300'000;
constexpr std::uint64_t newAccountFeeSun = 1'100'000;
// USDT pricing is energy times sunPerEnergy plus tokenBandwidthSun; with the default energy that
// is 130000 * 420 + 350000 = 54950000 sun.
constexpr std::uint64_t defaultEnergy = 130'000;
constexpr std::uint64_t sunPerEnergy = 420;
constexpr std::uint64_t tokenBandwidthSun = 350'000;
// expiryMs is added to the reference block's timestamp to give the expiration; usdtFeeLimitSun is
// the fee limit set on every USDT transaction.
constexpr std::int64_t expiryMs = 600'000;
constexpr std::int64_t usdtFeeLimitSun = 100'000'000;

// The bound is checked first so that convert_to only sees values that fit; anything larger answers
// nullopt.
std::optional<std::uint64_t> toUInt64(const BigUInt& value)
{
    if (value > BigUInt(std::numeric_limits<std::uint64_t>::max())) return std::nullopt;
    return value.convert_to<std::uint64_t>();
}

} // namespace

TronService::Endpoints TronService::Endpoints::production()
{
    return {"https://api.trongrid.io", "https://nile.trongrid.io"};
}

// A null preferences pointer falls back to defaultPreferences().
TronService::TronService(std::shared_ptr<HttpClient> http, std::shared_ptr<Preferences> preferences,
                         std::shared_ptr<Clock> clock, Endpoints endpoints)
    : http_(std::move(http)),
      preferences_(preferences ? std::move(preferences) : defaultPreferences()),
      clock_(std::move(clock)),
      endpoints_(std::move(endpoints))
{
}

void TronService::configure(std::string_view mnemonic)
{
    // The first callback yields the network and the second derives the address; the deriver
    // ignores the network it is given, so both networks share one address.
    account_.configure(
        [this] {
            const auto stored = preferences_->text(std::string(networkKey));
            // A missing or unrecognised stored value selects nile.
            return (stored ? tron::Network::fromRawValue(*stored) : std::nullopt).value_or(tron::Network::nile);
        },
        [mnemonic](tron::Network) {
            auto address = tron::addressFromMnemonic(mnemonic);
            if (!address) throw WalletError::invalidMnemonic();
            return std::move(*address);
        });
}

bool TronService::isConfigured() const { return account_.isConfigured(); }
tron::Network TronService::currentNetwork() const { return account_.network(); }
std::optional<std::string> TronService::publicAddress() const { return account_.address(); }

void TronService::switchNetwork(tron::Network to)
{
    // The callback stores the new network's raw value under networkKey, the key configure reads
    // back.
    account_.switchNetwork(to, [this](tron::Network network) {
        preferences_->set(std::string(networkKey), std::string(network.rawValue()));
    });
}

std::string TronService::requireAddress() const { return account_.requireAddress(notConfigured); }

tron::TronGridClient TronService::client(tron::Network network, std::stop_token stop) const
{
    // Mainnet uses endpoints_.mainnet; every other network uses endpoints_.nile.
    return tron::TronGridClient(http_, clock_, network == tron::Network::mainnet ? endpoints_.mainnet : endpoints_.nile,
                                std::move(stop));
}

TronService::TronBalances TronService::fetchBalances(std::stop_token stop)
{
    const std::string address = requireAddress();
    const tron::Network network = currentNetwork();
    const auto account = client(network, stop).accountBalances(address, network.usdtContract());
    return TronBalances{account.sun, account.tokenUnits};
}

TronService::PreparedTronSend TronService::estimateSend(std::string_view to, std::uint64_t amountUnits, bool isUSDT,
                                                        std::stop_token stop)
{
    const std::string owner = requireAddress();
    // The recipient is checked before any network request.
    if (!validate(to)) throw WalletError::invalidAddress();
    const tron::Network network = currentNetwork();
    std::uint64_t fee = 0;

    if (!isUSDT) {
        // One existence query on the recipient picks existingAccountFeeSun or newAccountFeeSun.
        fee = client(network, stop).accountExists(to) ? existingAccountFeeSun : newAccountFeeSun;
    } else {
        const auto recipient = tron::decodeAddress(to);
        if (!recipient) throw WalletError::invalidAddress();
        // The call data without its 4-byte selector: the recipient word and the amount word.
        const Bytes call = tron::trc20TransferData(*recipient, Hex::abiWord(BigUInt(amountUnits)));
        const std::string parameter = Hex::bare(ByteView(call).subspan(4));
        const std::uint64_t energy =
            client(network, stop)
                .triggerConstantContract(owner, network.usdtContract(), "transfer(address,uint256)", parameter)
                .value_or(defaultEnergy);
        // Rejects any energy for which energy * sunPerEnergy + tokenBandwidthSun would exceed the
        // 64-bit range, so the next line cannot wrap.
        if (energy > (std::numeric_limits<std::uint64_t>::max() - tokenBandwidthSun) / sunPerEnergy)
            throw WalletError::rpc("TronGrid reported an energy cost too large to price.");
        fee = energy * sunPerEnergy + tokenBandwidthSun;
    }
    return PreparedTronSend{std::string(to), amountUnits, isUSDT, fee, network};
}

std::string TronService::send(const PreparedTronSend& prepared, std::string_view mnemonic, std::stop_token stop)
{
    const std::string ownerText = requireAddress();
    // The reviewed fee, contract and endpoint belong to one network: never send on another.
    const tron::Network network = currentNetwork();
    if (network != prepared.network)
        throw WalletError::internalError("The Tron network was changed after this send was reviewed. Review the "
                                         "send again on "
                                         + std::string(network.displayName()) + ".");
    const auto owner = tron::decodeAddress(ownerText);
    const auto recipient = tron::decodeAddress(prepared.recipient);
    // An unreadable own address counts as an internal fault; an unreadable recipient counts as an
    // address error.
    if (!owner) throw WalletError::internalError(notConfigured);
    if (!recipient) throw WalletError::invalidAddress();
    // A TRX amount must fit TransferContract's signed 64-bit field; a USDT amount goes into a
    // 256-bit ABI word and needs no such bound.
    if (!prepared.isUSDT && prepared.amountUnits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw WalletError::internalError("This amount is too large for a Tron transfer.");

    // The phrase is checked before any network request is made.
    if (!tron::isValidMnemonic(mnemonic)) throw WalletError::invalidMnemonic();

    tron::TronGridClient grid = client(network, stop);
    const auto block = grid.nowBlock();
    // A missing block, or a timestamp so close to the int64 maximum that adding expiryMs would
    // overflow, both count as a failed fetch.
    if (!block || block->timestamp > std::numeric_limits<std::int64_t>::max() - expiryMs)
        throw WalletError::rpc(noReferenceBlock);

    tron::Transaction transaction;
    transaction.refBlockBytes = block->refBlockBytes();
    transaction.refBlockHash = block->refBlockHash();
    transaction.timestamp = block->timestamp;
    transaction.expiration = block->timestamp + expiryMs;
    // USDT becomes a contract call that carries the TRC-20 transfer data and no TRX value; TRX
    // becomes a plain transfer of amountUnits sun.
    if (prepared.isUSDT) {
        const auto contract = tron::decodeAddress(prepared.network.usdtContract());
        transaction.feeLimit = usdtFeeLimitSun;
        transaction.contract = tron::TriggerSmartContract{
            *owner, *contract, 0, tron::trc20TransferData(*recipient, Hex::abiWord(BigUInt(prepared.amountUnits)))};
    } else {
        transaction.contract =
            tron::TransferContract{*owner, *recipient, static_cast<std::int64_t>(prepared.amountUnits)};
    }

    // The key exists only for the signature, not while waiting on the network.
    Bytes signature;
    // An hd::HdError from key derivation or signing surfaces as signingFailed; a key that cannot
    // be derived surfaces as invalidMnemonic.
    try {
        const auto key = tron::privateKeyFromMnemonic(mnemonic);
        if (!key) throw WalletError::invalidMnemonic();
        signature = tron::sign(transaction, *key);
    } catch (const hd::HdError&) {
        throw WalletError::signingFailed();
    }
    // A signature that does not recover to this account would only be refused by the node.
    if (tron::signer(transaction, signature) != owner) throw WalletError::signingFailed();

    const std::string id = Hex::bare(transaction.id());
    return submission::submitAndSettle(
        {id, "transaction " + id, id},
        [&](std::vector<submission::Answer>& answers) {
            answers.push_back(grid.submitTransaction(transaction, signature));
        },
        [&] { return grid.findTransaction(id); });
}

bool TronService::validate(std::string_view address) { return tron::isValidAddress(address); }

std::string TronService::formatTRX(std::uint64_t sun) { return TokenAmount::format(BigUInt(sun), trxDecimals); }

std::optional<std::uint64_t> TronService::parseTRX(std::string_view text)
{
    const auto value = TokenAmount::parse(text, trxDecimals);
    if (!value) return std::nullopt;
    // A parsed value beyond the 64-bit range answers nullopt instead of wrapping.
    return toUInt64(*value);
}

// USDT and TRX both use 6 decimals, so the TRX parser serves both.
std::optional<std::uint64_t> TronService::parseUSDT(std::string_view text) { return parseTRX(text); }

std::optional<std::string> TronService::base58ToHex(std::string_view address)
{
    const auto payload = hd::base58::decodeCheck(address);
    // Text that fails the checksum, or that is not exactly tron::addressLength bytes, answers
    // nullopt.
    if (!payload || payload->size() != tron::addressLength) return std::nullopt;
    return Hex::bare(*payload);
}

} // namespace tarnwell
