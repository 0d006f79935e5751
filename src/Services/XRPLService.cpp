/*
 * Runs the wallet's XRP Ledger account through two JSON-RPC clients, one per network, with
 * clientOf choosing between them by the network the ChainAccount holds. configure gives the
 * ChainAccount a reader for the saved network, which defaults to testnet, and a function that
 * derives the classic address from the phrase; switchNetwork saves the new choice. A payment goes
 * through estimateSend and then send. estimateSend checks the address and amount, takes a clamped
 * fee, probes the recipient and records the network. send refuses if the network has changed,
 * builds the Payment, reads the sequence and ledger index, signs with a key made for that one call
 * and passes the blob to submit. createRLUSDTrustline follows the same sign-and-submit path, and
 * the static helpers parse and check typed XRP and RLUSD amounts.
 */
#include "Services/XRPLService.h"

#include "Chains/Hd/Bip39.h"
#include "Chains/Hd/HdError.h"
#include "Chains/XRPL/Amount.h"
#include "Chains/XRPL/ClassicAddress.h"
#include "Chains/XRPL/EngineResult.h"
#include "Chains/XRPL/KeyPair.h"
#include "Chains/XRPL/RpcClient.h"
#include "Chains/XRPL/Signer.h"
#include "Chains/XRPL/Transaction.h"
#include "Chains/XRPL/XRPLError.h"
#include "Models/Submission.h"
#include "Models/TokenAmount.h"
#include "Models/WalletError.h"
#include "Utils/Text.h"
#include "Utils/Url.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace tarnwell {
namespace {

constexpr const char* notConfigured = "XRPL not configured.";
constexpr const char* noSequence = "Could not read the account sequence.";
constexpr const char* noTrustline =
    "The recipient has no RLUSD trustline \u2014 they must add one before they can receive RLUSD.";
constexpr const char* firstPaymentTooSmall =
    "This account doesn't exist yet \u2014 the first payment must be at least 1 XRP (base reserve).";
constexpr const char* xrpAmountTooLarge = "The amount is more than the XRP Ledger allows (100,000,000,000 XRP).";

// These two bounds clamp the fee the server suggests: a missing answer or one below 10 drops
// becomes 10, and anything above 10,000 drops is capped at 10,000.
constexpr std::uint64_t minFeeDrops = 10;
constexpr std::uint64_t maxFeeDrops = 10'000;
// LastLedgerSequence is set to the current ledger index plus this window, so an index of
// 90,000,000 gives a last ledger of 90,000,030.
constexpr std::uint32_t ledgerWindow = 30;
constexpr unsigned rlusdMaxDecimals = 15;

// A line counts as RLUSD only when both the currency code and the issuer match, and the issuer
// comes from the network, so the same line can match on one network and not on the other.
bool isRLUSDLine(const xrpl::TrustLine& line, xrpl::Network network)
{
    return line.currency == XRPLService::rlusdCurrencyHex && line.account == network.rlusdIssuer();
}

// Any text that does not decode as a classic address throws invalidAddress, whether it was typed
// by the user or is the configured issuer.
xrpl::AccountID accountOf(const std::string& address)
{
    const auto account = xrpl::decodeClassicAddress(address);
    if (!account) throw WalletError::invalidAddress();
    return *account;
}

// The issuer is the given network's RLUSD issuer, decoded through accountOf like any other
// address.
xrpl::IssuedAmount rlusdAmount(const xrpl::IssuedValue& value, xrpl::Network network)
{
    xrpl::IssuedAmount amount;
    amount.value = value;
    amount.currency = *xrpl::currencyFromCode(XRPLService::rlusdCurrencyHex);
    amount.issuer = accountOf(std::string(network.rlusdIssuer()));
    return amount;
}

// The refusal of an RLUSD amount text before anything is asked or signed.
xrpl::IssuedValue requireSendableRLUSD(std::string_view text)
{
    // rlusdAmountProblem returns nullopt only when validRLUSDAmount accepts the text, so a refused
    // text always has a message to throw here.
    const auto valid = XRPLService::validRLUSDAmount(text);
    if (!valid) throw WalletError::internalError(*XRPLService::rlusdAmountProblem(text));
    // The returned text has already passed parseIssuedValue inside validRLUSDAmount, so its value
    // is present here.
    return *xrpl::parseIssuedValue(*valid).value;
}

// Encodes and signs with a key that lives only for this call.
template <class Transaction>
xrpl::SignedTransaction signWithPhrase(const Transaction& transaction, std::string_view mnemonic)
{
    // The key pair is a local, so it lives only for this call; a phrase that yields no key is
    // reported as invalidMnemonic before anything is encoded.
    auto key = xrpl::keyPairFromMnemonic(mnemonic);
    if (!key) throw WalletError::invalidMnemonic();
    // Encoding and signing errors of both the ledger kind and the key-derivation kind come out as
    // the same signingFailed.
    try {
        return xrpl::signTransaction(xrpl::toStObject(transaction), *key);
    } catch (const xrpl::XRPLError&) {
        throw WalletError::signingFailed();
    } catch (const hd::HdError&) {
        throw WalletError::signingFailed();
    }
}

} // namespace

// Mainnet gets two servers and testnet one, tried in the listed order; the timeout keeps the
// default from Endpoints.
XRPLService::Endpoints XRPLService::Endpoints::production()
{
    return Endpoints{
        {"https://s1.ripple.com:51234/", "https://xrplcluster.com/"},
        {"https://s.altnet.rippletest.net:51234/"},
    };
}

// A null preferences pointer is replaced by defaultPreferences(). Members are built in declaration
// order, so the mainnet client copies http before the testnet client moves it; both clients share
// one HTTP client.
XRPLService::XRPLService(std::shared_ptr<Preferences> preferences, std::shared_ptr<HttpClient> http, Endpoints servers)
    : preferences_(preferences ? std::move(preferences) : defaultPreferences()),
      mainnet_(http, std::move(servers.mainnet), std::string(xrpl::Network(xrpl::Network::mainnet).displayName()),
               servers.timeout),
      testnet_(std::move(http), std::move(servers.testnet),
               std::string(xrpl::Network(xrpl::Network::testnet).displayName()), servers.timeout)
{
}

void XRPLService::configure(std::string_view mnemonic)
{
    // The network reader looks up networkKey, and a missing or unrecognised stored value falls
    // back to testnet.
    account_.configure(
        [this] {
            const auto stored = preferences_->text(std::string(networkKey));
            return (stored ? xrpl::Network::fromRawValue(*stored) : std::nullopt).value_or(xrpl::Network::testnet);
        },
        [mnemonic](xrpl::Network) {
            const auto key = xrpl::keyPairFromMnemonic(mnemonic);
            if (!key) throw WalletError::invalidMnemonic();
            return key->classicAddress();
        });
}

bool XRPLService::isConfigured() const { return account_.isConfigured(); }
xrpl::Network XRPLService::currentNetwork() const { return account_.network(); }
std::optional<std::string> XRPLService::publicAddress() const { return account_.address(); }

void XRPLService::switchNetwork(xrpl::Network to)
{
    // The choice is stored as the network's raw value under networkKey, the same key configure
    // reads back.
    account_.switchNetwork(to, [this](xrpl::Network network) {
        preferences_->set(std::string(networkKey), std::string(network.rawValue()));
    });
}

std::string XRPLService::requireAddress() const { return account_.requireAddress(notConfigured); }

const xrpl::RpcClient& XRPLService::clientOf(xrpl::Network network) const
{
    // Every network other than mainnet is served by the testnet client.
    return network == xrpl::Network::mainnet ? mainnet_ : testnet_;
}

XRPLService::XRPLBalances XRPLService::fetchBalances(std::stop_token stop)
{
    const std::string address = requireAddress();
    // One network for the whole refresh, so the lines are matched against the issuer of the
    // network that answered.
    const xrpl::Network network = currentNetwork();

    const auto info = clientOf(network).accountInfo(address, stop);
    // An account the ledger does not know yet returns all-zero balances with accountExists false,
    // not an error.
    if (info.notFound) return XRPLBalances{};
    if (!info.hasData) throw WalletError::rpc(info.errorMessage.value_or("account_info failed."));

    XRPLBalances balances;
    balances.drops = info.balanceDrops.value_or(0);
    const std::uint64_t ownerCount = info.ownerCount.value_or(0);
    // This guards the reserve sum against 64-bit overflow; any owner count above
    // (2^64−1−1,000,000)/200,000 is treated as a malformed answer. For example, 3 owned objects
    // reserve 1,000,000 + 3 × 200,000 = 1,600,000 drops.
    if (ownerCount > (std::numeric_limits<std::uint64_t>::max() - baseReserveDrops) / ownerReserveDrops)
        throw WalletError::rpc(xrpl::malformedResponse);
    balances.reserveDrops = baseReserveDrops + ownerReserveDrops * ownerCount;

    const auto lines = clientOf(network).accountLines(address, stop);
    // A failed or empty account_lines answer leaves the result at no trust line and a balance of
    // "0", rather than throwing.
    if (lines.lines) {
        for (const auto& line : *lines.lines) {
            if (!isRLUSDLine(line, network)) continue;
            balances.hasRLUSDTrustline = true;
            // If several lines match, the last one's balance wins, and a missing balance reads as
            // "0".
            balances.rlusdValue = line.balance.value_or("0");
        }
    }
    balances.accountExists = true;
    return balances;
}

bool XRPLService::recipientHasRLUSDTrustline(xrpl::Network network, const std::string& account, std::stop_token stop)
{
    // The issuer account itself is accepted as an RLUSD recipient without a trust line.
    if (account == network.rlusdIssuer()) return true;
    const auto result = clientOf(network).accountLines(account, stop);
    // An unknown account and an unreadable answer both count as having no trust line, so the send
    // is refused.
    if (result.notFound || !result.lines) return false;
    return std::any_of(result.lines->begin(), result.lines->end(),
                       [&](const xrpl::TrustLine& line) { return isRLUSDLine(line, network); });
}

XRPLService::PreparedXRPLSend XRPLService::estimateSend(std::string_view to, std::uint64_t amountDrops,
                                                        std::string_view amountValue, bool isRLUSD,
                                                        std::stop_token stop)
{
    // validate checks the text exactly as given, so an address with blanks around it is refused.
    if (!validate(to)) throw WalletError::invalidAddress();
    // Amounts the ledger cannot take are refused here, before anything is asked.
    if (isRLUSD)
        requireSendableRLUSD(amountValue);
    else if (amountDrops > xrpl::maxDrops)
        throw WalletError::internalError(xrpAmountTooLarge);
    const xrpl::Network network = currentNetwork();
    const std::string recipient(to);

    // For example, a fee answer of 12 stays 12, an answer of 50,000 becomes 10,000, and no answer
    // becomes 10.
    const std::uint64_t fee =
        std::clamp(clientOf(network).openLedgerFee(stop).value_or(minFeeDrops), minFeeDrops, maxFeeDrops);

    bool activates = false;
    if (isRLUSD) {
        if (!recipientHasRLUSDTrustline(network, recipient, stop)) throw WalletError::internalError(noTrustline);
    } else {
        // Only a not-found answer marks the recipient as new; any other failed account_info lets
        // the estimate go on as if the account exists.
        if (clientOf(network).accountInfo(recipient, stop).notFound) {
            // A first payment to a new account must be at least 1,000,000 drops (1 XRP), and such
            // a send is flagged as activating the recipient.
            if (amountDrops < newAccountMinimumDrops) throw WalletError::internalError(firstPaymentTooSmall);
            activates = true;
        }
    }

    PreparedXRPLSend prepared;
    prepared.recipient = recipient;
    prepared.amountDrops = amountDrops;
    prepared.amountValue = std::string(amountValue);
    prepared.isRLUSD = isRLUSD;
    prepared.feeDrops = fee;
    prepared.activatesRecipient = activates;
    // The network is recorded so that send can refuse the payment if the selection changes after
    // review.
    prepared.network = network;
    return prepared;
}

XRPLService::SigningContext XRPLService::signingContext(xrpl::Network network, const std::string& address,
                                                        std::stop_token stop)
{
    const auto info = clientOf(network).accountInfo(address, stop);
    // The bound must stay inside 32 bits.
    constexpr std::uint64_t highestLedger = std::numeric_limits<std::uint32_t>::max() - ledgerWindow;
    // A missing sequence or ledger index is refused, and so is an index above 2^32−1−30, so adding
    // the window stays within 32 bits. For example, index 4,294,967,265 gives a last ledger of
    // 4,294,967,295.
    if (!info.sequence || !info.ledgerIndex || *info.ledgerIndex > highestLedger) throw WalletError::rpc(noSequence);
    return SigningContext{*info.sequence, static_cast<std::uint32_t>(*info.ledgerIndex + ledgerWindow)};
}

std::string XRPLService::submit(xrpl::Network network, const std::string& blobHex, const std::string& ownHash,
                                std::stop_token stop)
{
    const xrpl::RpcClient& client = clientOf(network);
    // The look-up searches by this transaction's own hash. Not found gives notFound; validated
    // with a code other than tesSUCCESS gives a failure carrying the engine message, or the raw
    // code if there is none; anything else found counts as sent.
    const auto lookUp = [&] {
        const std::optional<xrpl::FoundTransaction> found = client.transaction(ownHash, stop);
        if (!found) return submission::Finding::notFound();
        // In a validated ledger with a failure code (tec...): it went in, and failed there.
        if (found->validated && found->result && *found->result != "tesSUCCESS")
            return submission::Finding::failed(
                WalletError::rpc(std::string(xrpl::engineResultMessage(*found->result).value_or(*found->result))));
        return submission::Finding::sent();
    };
    return submission::submitAndSettle(
        {ownHash, "transaction " + ownHash, ownHash},
        [&](std::vector<submission::Answer>& answers) { client.submit(blobHex, ownHash, answers, stop); }, lookUp);
}

std::string XRPLService::send(const PreparedXRPLSend& prepared, std::string_view mnemonic, std::stop_token stop)
{
    const std::string address = requireAddress();
    const xrpl::Network network = currentNetwork();
    // The network recorded at estimate time must still be selected; otherwise the send throws and
    // asks for a new review.
    if (prepared.network != network)
        throw WalletError::internalError("This send was reviewed on " + std::string(prepared.network.displayName())
                                         + ", but " + std::string(network.displayName())
                                         + " is selected now. Review the send again.");
    // The phrase is checked as BIP-39 before any request is made, so a bad phrase costs no network
    // call.
    if (!hd::bip39::isValid(mnemonic)) throw WalletError::invalidMnemonic();

    xrpl::Payment payment;
    payment.account = accountOf(address);
    payment.destination = accountOf(prepared.recipient);
    if (prepared.isRLUSD) {
        // The RLUSD text is validated again, so a prepared send whose text no longer passes is
        // refused before signing; prepared.network equals network here after the check above.
        payment.amount = rlusdAmount(requireSendableRLUSD(prepared.amountValue), prepared.network);
    } else {
        // The XRP ceiling is checked again, because a prepared send need not have come from
        // estimateSend.
        if (prepared.amountDrops > xrpl::maxDrops) throw WalletError::internalError(xrpAmountTooLarge);
        payment.amount = prepared.amountDrops;
    }
    // The fee is the one fixed at estimate time, not a new quote.
    payment.feeDrops = prepared.feeDrops;

    // The sequence and last ledger are read right before signing, so they follow the account's
    // latest state.
    const auto context = signingContext(network, address, stop);
    payment.sequence = context.sequence;
    payment.lastLedgerSequence = context.lastLedger;
    const auto signedTx = signWithPhrase(payment, mnemonic);
    return submit(network, signedTx.blobHex, signedTx.hash, stop);
}

std::string XRPLService::createRLUSDTrustline(std::string_view mnemonic, std::stop_token stop)
{
    const std::string address = requireAddress();
    const xrpl::Network network = currentNetwork();
    if (!hd::bip39::isValid(mnemonic)) throw WalletError::invalidMnemonic();

    xrpl::TrustSet trustSet;
    trustSet.account = accountOf(address);
    // The limit is rlusdTrustLimit (1,000,000,000) with the current network's issuer. The fee is
    // the fixed trustSetFeeDrops rather than a quote, and tfSetNoRipple is set on the line.
    trustSet.limit = rlusdAmount(*xrpl::parseIssuedValue(rlusdTrustLimit).value, network);
    trustSet.feeDrops = trustSetFeeDrops;
    trustSet.flags = xrpl::tfSetNoRipple;

    const auto context = signingContext(network, address, stop);
    trustSet.sequence = context.sequence;
    trustSet.lastLedgerSequence = context.lastLedger;
    const auto signedTx = signWithPhrase(trustSet, mnemonic);
    return submit(network, signedTx.blobHex, signedTx.hash, stop);
}

bool XRPLService::validate(std::string_view address) { return xrpl::isValidClassicAddress(address); }

std::string XRPLService::formatXRP(std::uint64_t drops) { return TokenAmount::format(BigUInt(drops), xrpDecimals); }

std::optional<std::uint64_t> XRPLService::parseXRP(std::string_view text)
{
    const auto value = TokenAmount::parse(text, xrpDecimals);
    // Values above 2^64−1 units at 6 decimals are refused rather than truncated.
    if (!value || *value > BigUInt(std::numeric_limits<std::uint64_t>::max())) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

namespace {

// An amount as typed, in the form both readers take: line breaks are trimmed too (a pasted
// "12.5\n" is the amount 12.5, not a text the ledger refuses), and a comma is the decimal point.
std::string typedRLUSD(std::string_view text)
{
    // Every comma becomes a point, so "1,5" is read as 1.5.
    std::string trimmed(text::trimWhitespaceAndNewlines(text));
    for (char& c : trimmed)
        if (c == ',') c = '.';
    return trimmed;
}

} // namespace

std::optional<std::string> XRPLService::validRLUSDAmount(std::string_view text)
{
    std::string trimmed = typedRLUSD(text);
    // The first check requires at most 15 decimals and a value above zero, so a zero amount is
    // refused here.
    const auto units = TokenAmount::parse(trimmed, rlusdMaxDecimals);
    if (!units || *units == 0) return std::nullopt;
    // The ledger keeps 16 significant digits; more would be rounded, so they are refused.
    if (!xrpl::parseIssuedValue(trimmed).value) return std::nullopt;
    // The normalised text is returned rather than a parsed value, so callers send exactly the text
    // that was checked.
    return trimmed;
}

std::optional<std::string> XRPLService::rlusdAmountProblem(std::string_view text)
{
    // It reruns the same two checks to find the first one that fails; anything parseIssuedValue
    // refuses for a reason other than precision is reported as too large.
    if (validRLUSDAmount(text)) return std::nullopt;
    const std::string trimmed = typedRLUSD(text);
    const auto units = TokenAmount::parse(trimmed, rlusdMaxDecimals);
    if (!units || *units == 0) return "Enter an RLUSD amount above 0 with at most 15 decimal places.";
    if (xrpl::parseIssuedValue(trimmed).problem == xrpl::IssuedValueProblem::tooPrecise)
        return "The XRP Ledger keeps at most 16 significant digits of an RLUSD amount. Enter fewer digits.";
    return "This RLUSD amount is too large for the XRP Ledger.";
}

} // namespace tarnwell
