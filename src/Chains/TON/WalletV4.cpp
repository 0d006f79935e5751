/*
 * Models one v4R2 wallet contract and signs its orders. The state init joins the fixed code cell
 * with a data cell built from the key and wallet id, and its hash is the address. signingPayload
 * lays out an order, and Ed25519 signs that order's cell hash. The signature and the payload
 * become the body of an external message to that address, and orderSequenceNumber reads the seqno
 * back out of such a body.
 */
#include "Chains/TON/WalletV4.h"

#include "Chains/Hd/Ed25519.h"
#include "Chains/TON/BagOfCells.h"
#include "Chains/TON/CellBuilder.h"
#include "Chains/TON/CellSlice.h"
#include "Chains/TON/Messages.h"
#include "Chains/TON/TONError.h"
#include "Platform/Base64.h"

namespace tarnwell::ton {

namespace {

// The compiled v4R2 wallet code (representation hash
// feb5ff6820e2ff0d9483e7e0d62c817d846789fb4ae580c878866d959dabd5c0).
constexpr const char* walletV4R2CodeBoc =
    "te6cckECFAEAAtQAART/APSkE/S88sgLAQIBIAIPAgFIAwYC5tAB0NMDIXGwkl8E4CLXScEgkl8E4ALTHyGCEHBsdWe9IoIQ"
    "ZHN0cr2wkl8F4AP6QDAg+kQByMoHy//J0O1E0IEBQNch9AQwXIEBCPQKb6Exs5JfB+AF0z/IJYIQcGx1Z7qSODDjDQOCEGRz"
    "dHK6kl8G4w0EBQB4AfoA9AQw+CdvIjBQCqEhvvLgUIIQcGx1Z4MesXCAGFAEywUmzxZY+gIZ9ADLaRfLH1Jgyz8gyYBA+wAG"
    "AIpQBIEBCPRZMO1E0IEBQNcgyAHPFvQAye1UAXKwjiOCEGRzdHKDHrFwgBhQBcsFUAPPFiP6AhPLassfyz/JgED7AJJfA+IC"
    "ASAHDgIBIAgNAgFYCQoAPbKd+1E0IEBQNch9AQwAsjKB8v/ydABgQEI9ApvoTGACASALDAAZrc52omhAIGuQ64X/wAAZrx32"
    "omhAEGuQ64WPwAARuMl+1E0NcLH4AFm9JCtvaiaECAoGuQ+gIYRw1AgIR6STfSmRDOaQPp/5g3gSgBt4EBSJhxWfMYQE+PKD"
    "CNcYINMf0x/THwL4I7vyZO1E0NMf0x/T//QE0VFDuvKhUVG68qIF+QFUEGT5EPKj+AAkpMjLH1JAyx9SMMv/UhD0AMntVPgP"
    "AdMHIcAAn2xRkyDXSpbTB9QC+wDoMOAhwAHjACHAAuMAAcADkTDjDQOkyMsfEssfy/8QERITAG7SB/oA1NQi+QAFyMoHFcv/"
    "ydB3dIAYyMsFywIizxZQBfoCFMtrEszMyXP7AMhAFIEBCPRR8qcCAHCBAQjXGPoA0z/IVCBHgQEI9FHyp4IQbm90ZXB0gBjI"
    "ywXLAlAGzxZQBPoCFMtqEssfyz/Jc/sAAgBsgQEI1xj6ANM/MFIkgQEI9Fnyp4IQZHN0cnB0gBjIywXLAlAFzxZQA/oCE8tq"
    "yx8Syz/Jc/sAAAr0AMntVAj45Sg=";

} // namespace

WalletV4::WalletV4(ByteView publicKey, std::int8_t workchain, std::uint32_t walletId)
    : publicKey_(publicKey.begin(), publicKey.end()), workchain_(workchain), walletId_(walletId)
{
    if (publicKey_.size() != 32) {
        throw TONError("A TON wallet key has 32 bytes.");
    }
}

CellRef WalletV4::code()
{
    // The bag of cells is decoded and parsed on the first call only and shared after that; if that
    // first run throws, the static stays uninitialised and the next call tries again.
    static const CellRef cell = [] {
        const auto bytes = base64::decode(walletV4R2CodeBoc);
        if (!bytes) {
            throw TONError("The wallet code is damaged.");
        }
        return parseBagOfCells(*bytes);
    }();
    return cell;
}

CellRef WalletV4::data() const
{
    // Seqno is always 0 here because these are the contract's initial data, so the address never
    // depends on how many orders were sent; the layout is 32 + 32 + 256 + 1 = 321 bits.
    return CellBuilder()
        .storeUint(0, 32) // seqno
        .storeUint(walletId_, 32)
        .storeBytes(publicKey_)
        .storeBit(false) // no plugins
        .build();
}

CellRef WalletV4::stateInit() const { return buildStateInit(code(), data()); }

Address WalletV4::address() const
{
    Address address;
    address.workchain = workchain_;
    // The cell hash of the state init is the account part of the address, so a different key or
    // wallet id gives another hash, while the workchain is set beside it.
    address.hash = stateInit()->hash();
    return address;
}

CellRef WalletV4::signingPayload(std::uint32_t seqno, std::uint32_t validUntil,
                                 const std::vector<WalletOutMessage>& messages) const
{
    if (messages.size() > 4) {
        throw TONError("A wallet order carries at most four messages.");
    }
    CellBuilder builder;
    // The header takes 104 bits: three 32-bit fields, then the 8-bit op 0. Each message adds its
    // 8-bit mode and one reference, so four messages use four references.
    builder.storeUint(walletId_, 32).storeUint(validUntil, 32).storeUint(seqno, 32).storeUint(0, 8);
    for (const WalletOutMessage& message : messages) {
        builder.storeUint(message.mode, 8).storeRef(message.message);
    }
    return builder.build();
}

CellRef WalletV4::signedExternalMessage(std::uint32_t seqno, std::uint32_t validUntil,
                                        const std::vector<WalletOutMessage>& messages, ByteView privateKey) const
{
    const CellRef payload = signingPayload(seqno, validUntil, messages);
    // The key signs the payload's 32-byte cell hash, not its raw bits.
    const Bytes signature = hd::ed25519::sign(payload->hash(), privateKey);
    if (signature.size() != 64) {
        throw TONError("The wallet order could not be signed.");
    }
    const CellRef body = CellBuilder().storeBytes(signature).storeCellContents(*payload).build();
    return buildExternalMessage(address(), seqno == 0 ? stateInit() : nullptr, body);
}

std::optional<std::uint32_t> WalletV4::orderSequenceNumber(const CellRef& body)
{
    // 608 bits cover the 512-bit signature plus wallet id, valid until and seqno; a null body or a
    // shorter one gives none.
    if (!body || body->bitLength() < 512 + 96) {
        return std::nullopt;
    }
    CellSlice slice(body);
    slice.loadBytes(64);                                   // signature
    // One 64-bit read skips both 32-bit fields, so the next 32 bits are the seqno.
    slice.loadUint(64);                                    // wallet id, valid until
    return static_cast<std::uint32_t>(slice.loadUint(32)); // seqno
}

} // namespace tarnwell::ton
