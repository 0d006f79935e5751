/*
 * Holds a fixed table of tokens, each with a symbol, a display name, its decimals and its contract
 * address text on every network where it exists. The accessors return references to file-local
 * constants. all() gathers copies of these constants into one list, and available() filters that
 * list by network. Address lookup goes through each token's map, keyed by network, so a token's
 * decimals are the same on every network it lists.
 */
#include "Chains/Ethereum/Token.h"

namespace tarnwell {
namespace {
using N = EvmNetwork;

// These are namespace-scope constants with internal linkage. They are built during dynamic
// initialisation because std::string and std::map are not constant-initialised, so code running in
// another file's static initialisers should not rely on them yet.
const Token kUsdc{"USDC",
                  "USD Coin",
                  6,
                  {{N::baseSepolia, "0x036CbD53842c5426634e7929541eC2318f3dCF7e"},
                   {N::baseMainnet, "0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913"},
                   {N::ethereum, "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48"},
                   {N::arbitrum, "0xaf88d065e77c8cC2239327C5EDb3A432268e5831"},
                   {N::optimism, "0x0b2C639c533813f4Aa9D7837CAf62653d097Ff85"},
                   {N::polygon, "0x3c499c542cEF5E3811e1192ce70d8cC03d5c3359"},
                   {N::avalanche, "0xB97EF9Ef8734C71904D8002F8b6Bc66Dd9c48a6E"},
                   {N::linea, "0x176211869cA2b568f2A7D4EE941E073a821EE1ff"}}};
// This is a separate Token because its decimals (18) differ from the 6 of the main entry. It
// shares that entry's symbol, so the symbol, which is also what id() returns, does not tell the
// two apart.
const Token kUsdcBNB{"USDC", "USD Coin (BNB peg)", 18, {{N::bnb, "0x8AC76a51cc950d9822D68b83fE1Ad97B32Cd580d"}}};
// This entry has a symbol of its own, so available() on a network that carries both this and the
// main entry lists two tokens.
const Token kUsdce{"USDC.e",
                   "Bridged USDC",
                   6,
                   {{N::arbitrum, "0xFF970A61A04b1cA14834A43f5dE4533eBDDB5CC8"},
                    {N::optimism, "0x7F5c764cBc14f9669B88837ca1490cCa17c31607"},
                    {N::polygon, "0x2791Bca1f2de4661ED88A30C99A7a9449Aa84174"},
                    {N::avalanche, "0xA7D7079b0FEaD91F3e65f86E8915Cb59c1a4C664"},
                    {N::gnosis, "0x2a22f9c3b484c3629090FeED35F17Ff8F88f76F0"},
                    {N::scroll, "0x06eFdBFf2a14a7c8E15944D1F4A48F9F95F663A4"}}};
const Token kUsdt{"USDT",
                  "Tether USD",
                  6,
                  {{N::baseMainnet, "0xfde4C96c8593536E31F229EA8f37b2ADa2699bb2"},
                   {N::ethereum, "0xdAC17F958D2ee523a2206206994597C13D831ec7"},
                   {N::arbitrum, "0xFd086bC7CD5C481DCC9C85ebE478A1C0b69FCbb9"},
                   {N::optimism, "0x94b008aA00579c1307B0EF2c499aD98a8ce58e58"},
                   {N::polygon, "0xc2132D05D31c914a87C6611C10748AEb04B58e8F"},
                   {N::avalanche, "0x9702230A8Ea53601f5cD2dc00fDBc13d4dF4A8c7"},
                   {N::gnosis, "0x4ECaBa5870353805a9F068101A40E0f32ed605C6"},
                   {N::linea, "0xA219439258ca9da29E9Cc4cE5596924745e12B93"},
                   {N::scroll, "0xf55BEC9cafDbE8730f096Aa55dad6D22d44099Df"}}};
const Token kUsdtBNB{"USDT", "Tether USD (BNB peg)", 18, {{N::bnb, "0x55d398326f99059fF775485246999027B3197955"}}};
// The same address text on two networks is allowed, since entries are keyed by network and not by
// address.
const Token kDai{"DAI",
                 "Dai Stablecoin",
                 18,
                 {{N::baseMainnet, "0x50c5725949A6F0c72E6C4a641F24049A917DB0Cb"},
                  {N::ethereum, "0x6B175474E89094C44Da98b954EedeAC495271d0F"},
                  {N::arbitrum, "0xDA10009cBd5D07dd0CeCc66161FC93D7c9000da1"},
                  {N::optimism, "0xDA10009cBd5D07dd0CeCc66161FC93D7c9000da1"},
                  {N::polygon, "0x8f3Cf7ad23Cd3CaDbD9735AFf958023239c6A063"},
                  {N::bnb, "0x1AF3F329e8BE154074D8769D1FFa4eE058B1DBc3"},
                  {N::avalanche, "0xd586E7F844cEa2F87f50152665BCbc2C279D8d70"},
                  {N::linea, "0x4AF15ec2A0BD43Db75dd04E62FAA3B8EF36b00d5"},
                  {N::scroll, "0xcA77eB3fEFe3725Dc33bccB54eDEFc3D9f764f97"}}};
const Token kUsds{"USDS",
                  "Sky Dollar",
                  18,
                  {{N::baseMainnet, "0x820C137fa70C8691f0e44Dc420a5e53c168921Dc"},
                   {N::ethereum, "0xdC035D45d973E3EC169d2276DDab16f1e407384F"}}};
const Token kEurc{"EURC", "Euro Coin", 6, {{N::baseMainnet, "0x60a3E35Cc302bFA44Cb288Bc5a4F316Fdb1adb42"}}};

} // namespace

// Looks the network up in the map. A network with no entry gives nullopt rather than an empty
// string, and a hit returns a copy of the stored text.
std::optional<std::string> Token::address(EvmNetwork network) const
{
    const auto it = addresses.find(network);
    if (it == addresses.end()) return std::nullopt;
    return it->second;
}

// Each accessor hands back a reference to the file's constant, which stays valid for the rest of
// the program.
const Token& Token::usdc() { return kUsdc; }
const Token& Token::usdcBNB() { return kUsdcBNB; }
const Token& Token::usdce() { return kUsdce; }
const Token& Token::usdt() { return kUsdt; }
const Token& Token::usdtBNB() { return kUsdtBNB; }
const Token& Token::dai() { return kDai; }
const Token& Token::usds() { return kUsds; }
const Token& Token::eurc() { return kEurc; }

// Built once on first call from copies of the constants, and function-local static initialisation
// is thread-safe. The order here fixes the order available() returns. Its elements are separate
// objects from the accessors' results, so compare them with operator== and not by address.
const std::vector<Token>& Token::all()
{
    static const std::vector<Token> tokens = {kUsdc, kUsdcBNB, kUsdce, kUsdt, kUsdtBNB, kDai, kUsds, kEurc};
    return tokens;
}

// A linear filter over all() that keeps a token when its map has any entry for the network. It
// returns copies, and the result is empty when no token lists that network.
std::vector<Token> Token::available(EvmNetwork network)
{
    std::vector<Token> out;
    for (const Token& token : all())
        if (token.addresses.count(network)) out.push_back(token);
    return out;
}

} // namespace tarnwell
