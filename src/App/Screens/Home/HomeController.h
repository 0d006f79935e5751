#pragma once

#include "App/State/AppState.h"

#include "Chains/Ethereum/Network.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <string>
#include <vector>

namespace tarnwell {

struct Balances;
class Decimal;
struct TransactionRecord;
struct TokenRow;
struct NativeRow;
struct ActivityRow;

// What the home screen shows of the central state: the EVM network and account, the short
// address, the balance rows with their fiat lines, the low-gas verdict, the activity list, and
// which sheet is open. The static functions are the rules, of values passed in; the
// properties apply them to the state the view hands over (`appState: AppState`).
class HomeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // (Spelt with its namespace, so the QML tools can match it to the registered type.)
    Q_PROPERTY(tarnwell::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)
    Q_PROPERTY(QString network READ network NOTIFY accountChanged)
    // "" while there is no account.
    Q_PROPERTY(QString address READ address NOTIFY accountChanged)
    Q_PROPERTY(bool hasAddress READ hasAddress NOTIFY accountChanged)
    Q_PROPERTY(QString shortAddress READ shortAddressNow NOTIFY accountChanged)
    Q_PROPERTY(QString fullHistoryURL READ fullHistoryURL NOTIFY accountChanged)
    Q_PROPERTY(bool balancesLoaded READ balancesLoaded NOTIFY loadChanged)
    // The last refresh failed; `balanceError` says why.
    Q_PROPERTY(bool balanceFailed READ balanceFailed NOTIFY loadChanged)
    Q_PROPERTY(QString balanceError READ balanceError NOTIFY loadChanged)
    // The last refresh passed over the custom endpoint: why, and what served in its place; ""
    // while none was. It is no failure: the balances beside it are the built-in endpoints'.
    Q_PROPERTY(QString endpointLine READ endpointLineNow NOTIFY loadChanged)
    Q_PROPERTY(QList<tarnwell::TokenRow> tokenRows READ tokenRowsNow NOTIFY rowsChanged)
    Q_PROPERTY(tarnwell::NativeRow nativeRow READ nativeRowNow NOTIFY rowsChanged)
    Q_PROPERTY(bool lowOnGas READ lowOnGasNow NOTIFY gasChanged)
    Q_PROPERTY(QString gasWarning READ gasWarningNow NOTIFY accountChanged)
    Q_PROPERTY(QList<tarnwell::ActivityRow> activity READ activityNow NOTIFY activityChanged)
    // Why the history could not be saved and what that means; "" while saving works.
    Q_PROPERTY(QString historySaveLine READ historySaveLine NOTIFY historySaveLineChanged)
    // The sheet over the home screen; one at a time.
    Q_PROPERTY(Sheet sheet READ sheet WRITE setSheet NOTIFY sheetChanged)
    // The "Other chains" menu: every chain of the chain table, in its order.
    Q_PROPERTY(QList<int> chainSheets READ chainSheets CONSTANT)

public:
    // A chain's screen is the sheet `FirstChain` + its place in the chain table (chainSheet).
    enum Sheet : int { NoSheet, Send, Receive, Settings, FirstChain };
    Q_ENUM(Sheet)
    // The colour of an activity row's status icon.
    enum Tone { Green, Red, Orange };
    Q_ENUM(Tone)

    explicit HomeController(QObject* parent = nullptr);

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state);

    QString network() const;
    QString address() const;
    bool hasAddress() const { return !address().isEmpty(); }
    QString shortAddressNow() const { return shortAddress(address()); }
    QString fullHistoryURL() const;
    bool balancesLoaded() const;
    bool balanceFailed() const;
    QString balanceError() const;
    QString endpointLineNow() const;
    QList<TokenRow> tokenRowsNow() const;
    NativeRow nativeRowNow() const;
    bool lowOnGasNow() const;
    QString gasWarningNow() const;
    QList<ActivityRow> activityNow() const;
    QString historySaveLine() const;
    Sheet sheet() const { return sheet_; }
    void setSheet(Sheet sheet);

    // The other chains' screens by the name their chain goes by ("XRP Ledger"); "" for the rest.
    Q_INVOKABLE static QString chainName(tarnwell::HomeController::Sheet sheet);
    // A chain screen's view under src/Views ("XRPL/XRPLView.qml"); "" for the other sheets.
    Q_INVOKABLE static QString chainView(tarnwell::HomeController::Sheet sheet);
    // The object name of a chain's item of the menu ("menuXRPL"); "" for the other sheets.
    Q_INVOKABLE static QString chainItemName(tarnwell::HomeController::Sheet sheet);
    static QList<int> chainSheets();
    // The sheet of the chain whose network is `Net`.
    template <class Net>
    static Sheet chainSheet()
    {
        return static_cast<Sheet>(FirstChain + static_cast<int>(chainIndex<Net>));
    }
    // The refresh button: the EVM balances again.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void lock();

    // First six characters, "…" and the last four of a 42-character address; anything else whole.
    static QString shortAddress(const QString& address);
    // Whether the native balance is below the network's threshold, under which sends may fail
    // for want of gas. Never before the first successful load; a balance equal to the threshold
    // is enough.
    static bool lowOnGas(EvmNetwork network, const Balances& balances, bool balancesLoaded);
    static QString gasWarning(EvmNetwork network);
    // The line for a custom endpoint passed over for `reason` (AppState.endpointPassedOver); ""
    // for none.
    static QString endpointLine(const QString& reason);
    // One row per token of the network; a token without an entry in `balances` shows zero.
    // `prices` are AppState::fiatPrices(), by symbol.
    static QList<TokenRow> tokenRows(EvmNetwork network, const Balances& balances,
                                     const std::map<std::string, Decimal>& prices, bool pricesEnabled,
                                     const std::string& currency);
    static NativeRow nativeRow(EvmNetwork network, const Balances& balances,
                               const std::map<std::string, Decimal>& prices, bool pricesEnabled,
                               const std::string& currency);
    // A record's date in the abbreviated date style with the shortened time, in the locale's
    // own form ("Dec 16, 2026, 3:20 PM" in English). Empty names mean the process' locale and
    // time zone; tests name fixed ones.
    static QString activityDate(const QDateTime& date, const QString& locale = {}, const QString& timeZone = {});
    // The records of `network` (AppState::history()), in the history's order, each with its two
    // lines and status icon.
    static QList<ActivityRow> activity(const std::vector<TransactionRecord>& history, EvmNetwork network);

signals:
    void appStateChanged();
    void accountChanged();
    void loadChanged();
    void rowsChanged();
    void gasChanged();
    void activityChanged();
    void historySaveLineChanged();
    void sheetChanged();

private:
    QPointer<AppState> appState_;
    QList<QMetaObject::Connection> connections_;
    Sheet sheet_ = NoSheet;
};

// A token's row of the balance card.
struct TokenRow {
    Q_GADGET
    QML_VALUE_TYPE(tokenRow)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString amount MEMBER amount CONSTANT)
    // "" where no fiat value shows.
    Q_PROPERTY(QString fiat MEMBER fiat CONSTANT)
    // Drawn larger: the card's main token.
    Q_PROPERTY(bool large MEMBER large CONSTANT)

public:
    QString symbol;
    QString name;
    QString amount;
    QString fiat;
    bool large = false;

    bool operator==(const TokenRow&) const = default;
};

// The native coin's row, under the tokens.
struct NativeRow {
    Q_GADGET
    QML_VALUE_TYPE(nativeRow)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString amount MEMBER amount CONSTANT)
    Q_PROPERTY(QString fiat MEMBER fiat CONSTANT)

public:
    QString label;
    QString amount;
    QString fiat;

    bool operator==(const NativeRow&) const = default;
};

// A send of the activity list.
struct ActivityRow {
    Q_GADGET
    QML_VALUE_TYPE(activityRow)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString firstLine MEMBER firstLine CONSTANT)
    Q_PROPERTY(QString secondLine MEMBER secondLine CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(tarnwell::HomeController::Tone tone MEMBER tone CONSTANT)
    Q_PROPERTY(QString explorerURL MEMBER explorerURL CONSTANT)

public:
    QString id;
    QString firstLine;
    QString secondLine;
    QString icon;
    HomeController::Tone tone = HomeController::Orange;
    QString explorerURL;

    bool operator==(const ActivityRow&) const = default;
};

} // namespace tarnwell
