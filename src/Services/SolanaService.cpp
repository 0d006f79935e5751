/*
 * Runs the wallet's Solana side: account_ keeps the phrase-derived address and the selected
 * network, which is persisted in preferences under networkKey. Balances, estimates and sends each
 * build an RpcClient for the current network through clientFor, and every catch rethrows
 * HttpCancelled so cancellation always ends the call. Sending takes two steps: estimateSend
 * returns a PreparedSOLSend stamped with the network. send refuses that send if the network has
 * since changed, derives the key pair from the phrase, prepares a native or USDC transfer and
 * hands it to submit, which settles the outcome by signature status.
 */
#include "Services/SolanaService.h"

#include "Chains/Hd/Base58.h"
#include "Chains/Solana/ProgramAddress.h"
#include "Chains/Solana/Programs.h"
#include "Chains/Solana/RpcClient.h"
#include "Chains/Solana/SolanaError.h"
#include "Chains/Solana/TokenAccount.h"
#include "Chains/Solana/Transaction.h"
#include "Chains/Solana/TransactionPreparer.h"
#include "Models/Submission.h"
#include "Models/TokenAmount.h"
#include "Models/WalletError.h"
#include "Utils/Text.h"
#include "Utils/Url.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <vector>

namespace tarnwell {
namespace {

// The text is parsed at full precision first, then refused if the unit count exceeds
// 18446744073709551615, so an oversized amount gives nothing instead of wrapping.
std::optional<std::uint64_t> parseUnits(std::string_view text, unsigned decimals)
{
    auto value = TokenAmount::parse(text, decimals);
    if (!value || *value > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    return value->convert_to<std::uint64_t>();
}

// Signs and submits; returns the signature, our own id of the transaction.
std::string submit(sol::RpcClient& client, const sol::PreparedTransaction& transaction, const sol::Keypair& keyPair)
{
    // The wallet's key pair is the only signer.
    const sol::SignedTransaction signed_ = sol::signTransaction(transaction.message, {&keyPair});
    const std::string signature = signed_.signature();
    // The signature doubles as the identifier and as part of the label passed to submitAndSettle.
    return submission::submitAndSettle(
        {signature, "transaction " + signature, signature},
        [&](std::vector<submission::Answer>& answers) {
            answers.push_back(client.submitTransaction(signed_.wire, signature));
        },
        [&] {
            // Only the node's own record of the signature tells.
            const std::optional<sol::SignatureStatus> status = client.getSignatureStatus(signature);
            // No record means not found, a failed flag means a network failure reported as an rpc
            // error, and anything else counts as sent.
            if (!status) return submission::Finding::notFound();
            if (status->failed)
                return submission::Finding::failed(sol::SolanaError(
                    sol::SolanaError::Kind::rpc, "The transaction " + signature + " failed on the network."));
            return submission::Finding::sent();
        });
}

} // namespace

SolanaService::Endpoints SolanaService::Endpoints::production()
{
    // The mainnet endpoint, a second mainnet endpoint used only as the balance fallback, and the
    // devnet endpoint.
    return {std::string(sol::Network(sol::Network::mainnet).rpcURL()), "https://solana-rpc.publicnode.com",
            std::string(sol::Network(sol::Network::devnet).rpcURL())};
}

// MARK: State

SolanaService::SolanaService(std::shared_ptr<HttpClient> http, std::shared_ptr<Preferences> preferences,
                             Endpoints endpoints)
    : http_(http ? std::move(http) : defaultHttpClient()),
      preferences_(preferences ? std::move(preferences) : defaultPreferences()),
      endpoints_(std::move(endpoints))
{
}

void SolanaService::configure(std::string_view mnemonic)
{
    account_.configure(
        [this] {
            auto stored = preferences_->text(std::string(networkKey));
            // A missing preference, or a value fromRawValue refuses, selects devnet.
            return (stored ? sol::Network::fromRawValue(*stored) : std::nullopt).value_or(sol::Network::devnet);
        },
        [mnemonic](const sol::Network& network) { return deriveKeyPair(mnemonic, network).publicKey().toBase58(); });
}

bool SolanaService::isConfigured() const { return account_.isConfigured(); }
sol::Network SolanaService::currentNetwork() const { return account_.network(); }
std::optional<std::string> SolanaService::publicAddress() const { return account_.address(); }

void SolanaService::switchNetwork(sol::Network network)
{
    account_.switchNetwork(network, [this](const sol::Network& to) {
        // This callback writes the chosen network's raw value to preferences so it survives
        // restarts.
        preferences_->set(std::string(networkKey), std::string(to.rawValue()));
    });
}

sol::PublicKey SolanaService::usdcATA() const
{
    // Address and network come from one snapshot, so the token address never mixes one network's
    // mint with a stale address.
    const auto [address, network] = account_.snapshot();
    if (!address) throw WalletError::internalError("Solana not configured.");
    return sol::associatedTokenAddress(sol::PublicKey::parse(*address), sol::PublicKey::parse(network.usdcMint()),
                                       sol::programs::tokenProgram);
}

sol::Keypair SolanaService::deriveKeyPair(std::string_view mnemonic, sol::Network)
{
    // Pieces between space characters; the cluster does not change the key.
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // The <= lets the piece after the last space be taken; repeated spaces give empty pieces,
    // which are skipped, so "a  b" yields "a" and "b".
    while (start <= mnemonic.size()) {
        std::size_t end = mnemonic.find(' ', start);
        if (end == std::string_view::npos) end = mnemonic.size();
        if (end > start) words.push_back(mnemonic.substr(start, end - start));
        start = end + 1;
    }
    return sol::Keypair::fromMnemonicWords(words);
}

// MARK: Balances

SolanaService::SolanaBalances SolanaService::fetchBalances(std::stop_token stop)
{
    std::optional<std::string> address = publicAddress();
    if (!address) throw WalletError::internalError("Solana not configured.");
    sol::PublicKey account = sol::PublicKey::parse(*address);

    SolanaBalances balances;
    sol::RpcClient primary = clientFor(currentNetwork(), stop);
    try {
        balances.lamports = primary.getBalance(account);
    } catch (const HttpCancelled&) {
        // Cancellation is passed on as it is, never turned into a wallet error.
        throw;
    } catch (const std::exception& primaryError) {
        // Devnet has no fallback endpoint, so its failure is reported directly as an rpc error.
        if (currentNetwork() == sol::Network::devnet) throw WalletError::rpc(primaryError.what());
        // The fallback's own failure is the one reported.
        sol::RpcClient fallback(http_, endpoints_.mainnetFallback, stop, endpoints_.timeout);
        balances.lamports = fallback.getBalance(account);
    }

    // A missing or unreadable token account is a zero balance, never a failure.
    try {
        sol::PublicKey tokenAccount = usdcATA();
        // The token balance is read from the primary client; a reply that decimalUInt64 cannot
        // read counts as 0.
        balances.usdcUnits = text::decimalUInt64(primary.getTokenAccountBalance(tokenAccount)).value_or(0);
    } catch (const HttpCancelled&) {
        throw;
    } catch (const std::exception&) {
        balances.usdcUnits = 0;
    }
    return balances;
}

// MARK: Estimates

SolanaService::PreparedSOLSend SolanaService::estimateSend(std::string_view to, std::uint64_t amountUnits, bool isUSDC,
                                                           std::stop_token stop)
{
    if (!validate(to)) throw WalletError::invalidAddress();
    // A native transfer's estimate is just the signature fee and needs no RPC call.
    PreparedSOLSend prepared{std::string(to), amountUnits, isUSDC, signatureFeeLamports, false, currentNetwork()};
    if (!isUSDC) return prepared;

    sol::PublicKey recipient = sol::PublicKey::parse(to);
    sol::PublicKey recipientAccount = sol::associatedTokenAddress(
        recipient, sol::PublicKey::parse(currentNetwork().usdcMint()), sol::programs::tokenProgram);
    sol::RpcClient client = clientFor(currentNetwork(), stop);

    bool exists = false;
    try {
        auto info = client.getAccountInfo(recipientAccount);
        // The recipient's token account counts as existing only when it is there, owned by the
        // token program, and its data decodes as a token account.
        exists = info && info->owner == sol::programs::tokenProgram && sol::TokenAccount::decode(info->data);
    } catch (const HttpCancelled&) {
        throw;
    } catch (const std::exception&) {
        exists = false; // looked up again, and created if need be, by the send
    }

    std::uint64_t fee = signatureFeeLamports;
    if (!exists) {
        std::optional<std::uint64_t> rent;
        try {
            rent = client.getMinimumBalanceForRentExemption(tokenAccountSize);
        } catch (const HttpCancelled&) {
            throw;
        } catch (const std::exception&) {
        }
        // Without a rent figure, a fixed fee for creating the account is used instead.
        if (!rent) {
            fee = fallbackCreateFeeLamports;
        } else if (*rent > std::numeric_limits<std::uint64_t>::max() - signatureFeeLamports) {
            throw sol::SolanaError(sol::SolanaError::Kind::amountOutOfRange,
                                   "The network asked for a token account rent that is out of range.");
        } else {
            fee = *rent + signatureFeeLamports;
        }
    }
    prepared.estimatedFeeLamports = fee;
    prepared.createsTokenAccount = !exists;
    // The network is stamped again so that send can compare it with the selection at send time.
    prepared.network = currentNetwork();
    return prepared;
}

// MARK: Sends

std::string SolanaService::send(const PreparedSOLSend& prepared, std::string_view mnemonic, std::stop_token stop)
{
    // A transfer reviewed on one network never moves funds on another; the whole send
    // then stays on that network even if the selection changes while it runs.
    sol::Network network = currentNetwork();
    // A send reviewed on devnet but started after switching to mainnet is refused here, before any
    // key is derived.
    if (network != prepared.network)
        throw WalletError::internalError("This transfer was reviewed on " + std::string(prepared.network.displayName())
                                         + ", but the wallet is now on " + std::string(network.displayName())
                                         + ". Review it again before sending.");

    // The network captured above is used for the key, the client and the token accounts, so a
    // switch while the send runs changes nothing.
    sol::Keypair keyPair = deriveKeyPair(mnemonic, network);
    if (prepared.isUSDC) return sendUSDC(prepared, keyPair, network, stop);

    sol::RpcClient client = clientFor(network, stop);
    sol::TransactionPreparer preparer(client);
    sol::PreparedTransaction transaction =
        preparer.prepareNativeTransfer(keyPair, prepared.recipient, prepared.amountUnits);
    return submit(client, transaction, keyPair);
}

std::string SolanaService::sendUSDC(const PreparedSOLSend& prepared, const sol::Keypair& keyPair, sol::Network network,
                                    std::stop_token stop)
{
    std::optional<std::string> address = publicAddress();
    if (!address) throw WalletError::internalError("Solana not configured.");
    sol::PublicKey mint = sol::PublicKey::parse(network.usdcMint());
    sol::PublicKey source =
        sol::associatedTokenAddress(sol::PublicKey::parse(*address), mint, sol::programs::tokenProgram);

    sol::RpcClient client = clientFor(network, stop);
    // If the rent query fails for any reason other than cancellation, fallbackRentLamports is
    // passed to the preparer instead.
    std::uint64_t rent = fallbackRentLamports;
    try {
        rent = client.getMinimumBalanceForRentExemption(tokenAccountSize);
    } catch (const HttpCancelled&) {
        throw;
    } catch (const std::exception&) {
        rent = fallbackRentLamports;
    }

    sol::TransactionPreparer preparer(client);
    sol::TokenTransferRequest request;
    // The source is the associated token account of the configured address for this network's
    // mint.
    request.source = source;
    request.mint = mint;
    request.tokenProgram = sol::programs::tokenProgram;
    request.recipient = prepared.recipient;
    request.amount = prepared.amountUnits;
    request.lamportsPerSignature = signatureFeeLamports;
    request.minimumRentExemption = rent;
    sol::PreparedTransaction transaction = preparer.prepareTokenTransfer(keyPair, request);
    return submit(client, transaction, keyPair);
}

sol::RpcClient SolanaService::clientFor(sol::Network network, std::stop_token stop) const
{
    // Each call builds a fresh client bound to the caller's stop token and the configured timeout.
    return sol::RpcClient(http_, endpoints_.rpcURL(network), std::move(stop), endpoints_.timeout);
}

// MARK: Static helpers

bool SolanaService::validate(std::string_view address)
{
    // Length must be 32 to 44 characters and every character must belong to the base58 alphabet;
    // the decoded result must then be exactly 32 bytes.
    if (address.size() < 32 || address.size() > 44) return false;
    for (char c : address)
        if (hd::base58::bitcoinAlphabet.find(c) == std::string_view::npos) return false;
    auto decoded = hd::base58::decode(address);
    return decoded && decoded->size() == 32;
}

std::string SolanaService::formatSOL(std::uint64_t lamports)
{
    // Shown with at most 6 fraction digits.
    return TokenAmount::format(BigUInt(lamports), solDecimals, 6);
}

// Same rules as parseUnits; USDC below differs only in its decimal count.
std::optional<std::uint64_t> SolanaService::parseSOL(std::string_view text) { return parseUnits(text, solDecimals); }

std::optional<std::uint64_t> SolanaService::parseUSDC(std::string_view text) { return parseUnits(text, usdcDecimals); }

} // namespace tarnwell
