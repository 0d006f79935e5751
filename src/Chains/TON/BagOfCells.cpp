/*
 * Writes and reads the bag-of-cells byte format for trees of Cell objects. Serialization orders
 * the distinct cells so that each parent precedes its children, with the root at index 0. It then
 * writes each cell's descriptors, padded data and child indices, followed by a header sized to
 * those counts, an optional offset index and an optional CRC-32C. Parsing walks the same layout
 * with a bounds-checked Reader and validates every count, index, size and checksum before building
 * anything. It then builds Cells from last to first, so each child exists before its parent.
 */
#include "Chains/TON/BagOfCells.h"

#include "Chains/TON/Checksums.h"
#include "Chains/TON/TONError.h"

#include <map>

namespace tarnwell::ton {

namespace {

constexpr std::uint32_t magic = 0xB5EE9C72;

// Returns the smallest byte width, from 1 to 8, that holds value. For example, 255 needs 1 byte
// and 256 needs 2.
unsigned bytesFor(std::uint64_t value)
{
    unsigned n = 1;
    while (n < 8 && (value >> (8 * n)) != 0) {
        ++n;
    }
    return n;
}

// Writes the low `width` bytes of value in big-endian order.
void putUint(Bytes& out, std::uint64_t value, unsigned width)
{
    for (unsigned i = width; i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Cells in an order where every cell precedes the cells it references, each once.
class Ordering {
public:
    explicit Ordering(const CellRef& root) { visit(root); }

    std::vector<CellRef> cells() const { return {postOrder_.rbegin(), postOrder_.rend()}; }

private:
    // Depth-first post-order keyed by representation hash, so a subtree reached twice is kept only
    // at its first visit. Reversing the post-order puts each cell before everything it references,
    // and puts the root, which finishes last, at index 0.
    void visit(const CellRef& cell)
    {
        if (seen_.count(cell->hash())) {
            return;
        }
        seen_.emplace(cell->hash(), true);
        for (const CellRef& ref : cell->refs()) {
            visit(ref);
        }
        postOrder_.push_back(cell);
    }

    std::map<std::array<std::uint8_t, 32>, bool> seen_;
    std::vector<CellRef> postOrder_;
};

class Reader {
public:
    explicit Reader(ByteView bytes) : bytes_(bytes) { }

    std::uint64_t uint(unsigned width)
    {
        need(width);
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            value = (value << 8) | bytes_[pos_++];
        }
        return value;
    }
    ByteView take(std::size_t count)
    {
        need(count);
        ByteView view = bytes_.subspan(pos_, count);
        pos_ += count;
        return view;
    }
    std::size_t position() const noexcept { return pos_; }

private:
    void need(std::size_t count) const
    {
        // Compares against the remaining length instead of adding count to pos_, so a very large
        // count cannot wrap around.
        if (count > bytes_.size() - pos_) {
            throw TONError("The bag of cells is truncated.");
        }
    }

    ByteView bytes_;
    std::size_t pos_ = 0;
};

struct RawCell {
    ByteView data;
    std::size_t bitLength = 0;
    std::vector<std::uint64_t> refs;
};

RawCell readCell(Reader& reader, unsigned refSize)
{
    // d1 holds the reference count in bits 0 to 2, the exotic flag in bit 3, the stored-hashes
    // flag in bit 4 and the level in bits 5 to 7. d2 is the data length in half-bytes.
    const auto d1 = static_cast<std::uint8_t>(reader.uint(1));
    const auto d2 = static_cast<std::uint8_t>(reader.uint(1));
    const unsigned refCount = d1 & 7;
    const bool exotic = (d1 & 8) != 0;
    const bool withHashes = (d1 & 16) != 0;
    const unsigned level = d1 >> 5;
    if (exotic || level != 0 || refCount > Cell::maxRefs) {
        throw TONError("The bag of cells holds a cell kind that is not supported.");
    }
    if (withHashes) {
        reader.take(32 + 2); // stored hash and depth of a level-0 cell; recomputed anyway
    }
    RawCell raw;
    // An odd d2 marks a partial final byte. For example, d2 = 3 gives 2 data bytes, and the last
    // one holds the completion tag.
    const std::size_t dataLength = (d2 + 1) / 2;
    raw.data = reader.take(dataLength);
    if (d2 % 2 == 1) {
        const std::uint8_t last = raw.data.back();
        if (last == 0) {
            throw TONError("A cell in the bag of cells lacks its completion tag.");
        }
        // The lowest set bit of the last byte is the completion tag, and it is dropped together
        // with the zeros after it. For example, a last byte of 0x08 has 3 trailing zeros, so 2
        // bytes give 16 - 3 - 1 = 12 bits.
        int trailing = 0;
        while (((last >> trailing) & 1) == 0) {
            ++trailing;
        }
        raw.bitLength = dataLength * 8 - static_cast<std::size_t>(trailing) - 1;
    } else {
        raw.bitLength = dataLength * 8;
    }
    for (unsigned i = 0; i < refCount; ++i) {
        raw.refs.push_back(reader.uint(refSize));
    }
    return raw;
}

} // namespace

Bytes serializeBagOfCells(const CellRef& root, BagOfCellsOptions options)
{
    if (!root) {
        throw TONError("A cell reference is missing.");
    }
    const std::vector<CellRef> cells = Ordering(root).cells();
    std::map<std::array<std::uint8_t, 32>, std::uint64_t> indexOf;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        indexOf.emplace(cells[i]->hash(), i);
    }
    // The cell count itself is written in refSize bytes, so the width is chosen from the count,
    // which also covers every index below it.
    const unsigned refSize = bytesFor(cells.size());

    Bytes cellData;
    std::vector<std::uint64_t> offsets;
    for (const CellRef& cell : cells) {
        const auto d = cell->descriptors();
        cellData.insert(cellData.end(), d.begin(), d.end());
        const Bytes padded = cell->paddedData();
        cellData.insert(cellData.end(), padded.begin(), padded.end());
        for (const CellRef& ref : cell->refs()) {
            putUint(cellData, indexOf.at(ref->hash()), refSize);
        }
        // Each offset is the cumulative end position of a cell in cellData, and their width
        // follows from the total size.
        offsets.push_back(cellData.size());
    }
    const unsigned offsetSize = bytesFor(cellData.size());

    Bytes out;
    putUint(out, magic, 4);
    // The low bits of the flags byte hold the reference width, while 0x80 marks the index and 0x40
    // marks the CRC.
    std::uint8_t flags = static_cast<std::uint8_t>(refSize);
    if (options.withIndex) {
        flags |= 0x80;
    }
    if (options.withCrc32c) {
        flags |= 0x40;
    }
    out.push_back(flags);
    out.push_back(static_cast<std::uint8_t>(offsetSize));
    putUint(out, cells.size(), refSize); // cells
    putUint(out, 1, refSize);            // roots
    putUint(out, 0, refSize);            // absent
    putUint(out, cellData.size(), offsetSize);
    putUint(out, 0, refSize); // the root is the first cell
    if (options.withIndex) {
        for (std::uint64_t offset : offsets) {
            putUint(out, offset, offsetSize);
        }
    }
    out.insert(out.end(), cellData.begin(), cellData.end());
    if (options.withCrc32c) {
        // The CRC-32C covers everything written so far and is appended little-endian, which is the
        // byte order the parser reads.
        const std::uint32_t crc = crc32c(out);
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
        }
    }
    return out;
}

std::vector<CellRef> parseBagOfCellsRoots(ByteView bytes)
{
    Reader reader(bytes);
    // Short input is refused here, before Reader would raise its truncation error, so data that is
    // not a bag gets this message instead.
    if (bytes.size() < 4 || reader.uint(4) != magic) {
        throw TONError("The data is not a bag of cells.");
    }
    const auto flags = static_cast<std::uint8_t>(reader.uint(1));
    const bool hasIndex = (flags & 0x80) != 0;
    const bool hasCrc = (flags & 0x40) != 0;
    const unsigned refSize = flags & 7;
    const auto offsetSize = static_cast<unsigned>(reader.uint(1));
    // Reference widths of 1 to 4 bytes and offset widths of 1 to 8 bytes are accepted.
    if (refSize < 1 || refSize > 4 || offsetSize < 1 || offsetSize > 8) {
        throw TONError("The bag of cells has an invalid header.");
    }
    const std::uint64_t cellCount = reader.uint(refSize);
    const std::uint64_t rootCount = reader.uint(refSize);
    const std::uint64_t absent = reader.uint(refSize);
    const std::uint64_t totalSize = reader.uint(offsetSize);
    // Every cell takes at least two bytes, so the counts are bounded by the input.
    if (cellCount == 0 || rootCount == 0 || rootCount > cellCount || absent != 0 || cellCount > bytes.size() / 2
        || totalSize > bytes.size()) {
        throw TONError("The bag of cells has an invalid header.");
    }
    std::vector<std::uint64_t> roots;
    for (std::uint64_t i = 0; i < rootCount; ++i) {
        const std::uint64_t index = reader.uint(refSize);
        if (index >= cellCount) {
            throw TONError("The bag of cells names a root that it does not hold.");
        }
        roots.push_back(index);
    }
    if (hasIndex) {
        // The offset index is skipped, because cell boundaries come from parsing each cell in
        // turn.
        reader.take(static_cast<std::size_t>(cellCount) * offsetSize);
    }
    const std::size_t dataStart = reader.position();
    std::vector<RawCell> raws;
    raws.reserve(static_cast<std::size_t>(cellCount));
    for (std::uint64_t i = 0; i < cellCount; ++i) {
        raws.push_back(readCell(reader, refSize));
        for (std::uint64_t ref : raws.back().refs) {
            // Each reference must point to a later cell. This keeps the graph acyclic and lets the
            // reverse build below always find a cell's children ready.
            if (ref <= i || ref >= cellCount) {
                throw TONError("The bag of cells has an invalid cell reference.");
            }
        }
    }
    // The declared data size must equal the number of bytes the cells actually used.
    if (reader.position() - dataStart != totalSize) {
        throw TONError("The bag of cells has an invalid size.");
    }
    if (hasCrc) {
        // The checksum covers every byte before it, including the header.
        const std::size_t covered = reader.position();
        const auto stored = reader.take(4);
        const std::uint32_t expected = crc32c(bytes.subspan(0, covered));
        const std::uint32_t got = static_cast<std::uint32_t>(stored[0]) | (static_cast<std::uint32_t>(stored[1]) << 8)
                                | (static_cast<std::uint32_t>(stored[2]) << 16)
                                | (static_cast<std::uint32_t>(stored[3]) << 24);
        if (got != expected) {
            throw TONError("The bag of cells fails its checksum.");
        }
    }
    // Nothing may follow the last field.
    if (reader.position() != bytes.size()) {
        throw TONError("The bag of cells has trailing data.");
    }

    std::vector<CellRef> cells(static_cast<std::size_t>(cellCount));
    // Building from the last cell backwards works because references only point forward. The Cell
    // constructor recomputes hashes and depths and rechecks the bit and reference limits.
    for (std::size_t i = cells.size(); i-- > 0;) {
        std::vector<CellRef> refs;
        for (std::uint64_t ref : raws[i].refs) {
            refs.push_back(cells[static_cast<std::size_t>(ref)]);
        }
        // Cell copies the bytes it keeps, so the result does not depend on `bytes` outliving it.
        cells[i] = std::make_shared<const Cell>(raws[i].data, raws[i].bitLength, std::move(refs));
    }
    std::vector<CellRef> result;
    for (std::uint64_t index : roots) {
        result.push_back(cells[static_cast<std::size_t>(index)]);
    }
    return result;
}

CellRef parseBagOfCells(ByteView bytes)
{
    auto roots = parseBagOfCellsRoots(bytes);
    // Bags with more than one root can only be read through parseBagOfCellsRoots.
    if (roots.size() != 1) {
        throw TONError("The bag of cells does not hold exactly one root.");
    }
    return roots.front();
}

} // namespace tarnwell::ton
