#pragma once
// A card reader is a keyboard to the program: it types the card number as a
// run of digits ending in Enter, its keys much closer together than a person
// types. Wherever the focus is on a card screen, such a run is a card swiped:
// it goes to the screen's card-number field and looks the card up, or is
// refused with a message while the screen cannot take another card. It never
// lands in another field, so a swipe never adds an item, grants points or
// sets an amount.
//
// Digits typed elsewhere reach their field at once, as typed. Only when the
// Enter that ends a reader's run comes is the run known for what it is: the
// field then gets back the text it had before the run, and the Enter goes
// nowhere but to the card lookup.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace velstra {

class CardReaderGuard : public QObject {
    Q_OBJECT
public:
    // Keys closer together than this are the reader's.
    static constexpr int kBurstGapMs = 35;
    // A card number read has at least this many digits.
    static constexpr int kMinDigits = 4;

    // window: the screen. cardFields: where a card number is typed, in order
    // of preference; a run typed into one of them stays there. refuse: tells
    // the operator that no card can be taken now.
    CardReaderGuard(QWidget* window, QList<QLineEdit*> cardFields,
                    std::function<void()> refuse);
    ~CardReaderGuard() override;

    // Watches the keys while the screen is shown.
    void setActive(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isCardField(QObject* receiver) const;
    void swiped();  // the run's digits and an Enter: a card

    QWidget* m_window;
    QList<QPointer<QLineEdit>> m_cardFields;
    std::function<void()> m_refuse;
    // The run of quick digits under way.
    QPointer<QObject> m_runReceiver;
    QPointer<QLineEdit> m_runField;  // the line edit the digits went into, if any
    QString m_textBefore;           // its text before the run
    int m_cursorBefore = 0;
    QString m_digits;
    QElapsedTimer m_sinceLast;
    // The key press last seen, and where: a key a widget does not take goes on
    // to its parents, and is seen again here.
    const QEvent* m_lastEvent = nullptr;
    QPointer<QWidget> m_lastReceiver;
    bool m_active = false;
    bool m_forwarding = false;
};

}  // namespace velstra
