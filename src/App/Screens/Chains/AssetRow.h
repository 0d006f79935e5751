#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string>

namespace tarnwell {

// One asset's row of a chain screen's balance card, as its chain words it: the asset's name
// ("USDC", or "SOL (fees)" for the coin that pays a token's fees), its amount as the card shows
// it, its value line, and a line under it where the chain has one.
struct AssetRow {
    Q_GADGET
    QML_VALUE_TYPE(assetRow)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString amount MEMBER amount CONSTANT)
    // "≈ $1.50"; "" where no value line shows.
    Q_PROPERTY(QString fiat MEMBER fiat CONSTANT)
    // The line under the row ("Spendable: …", what is pending); "" for none.
    Q_PROPERTY(QString note MEMBER note CONSTANT)
    // False where the asset is not held on the chain's current network.
    Q_PROPERTY(bool shown MEMBER shown CONSTANT)

public:
    QString label;
    QString amount;
    QString fiat = {};
    QString note = {};
    bool shown = true;

    bool operator==(const AssetRow&) const = default;

    // An amount with its asset's name after it: "1.5 SOL".
    static QString withUnit(const std::string& amount, const char* asset)
    {
        return QString::fromStdString(amount) + u' ' + QString::fromUtf8(asset);
    }
    // The coin that pays a token's fees, as its row names it: "SOL (fees)".
    static QString feesLabel(const char* coin) { return QString::fromUtf8(coin) + QStringLiteral(" (fees)"); }
};

} // namespace tarnwell
