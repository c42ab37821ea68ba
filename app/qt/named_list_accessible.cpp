/*
 * Gives flagged drop-down lists their own accessibility interface. A factory, installed once,
 * serves each QComboBox that carries the kwNamedList property. It reports the list's accessible
 * name as Name and its selected entry as Value, and adds an action that opens the list.
 */
#include "app/qt/named_list_accessible.h"

#include <QAccessibleWidget>
#include <QComboBox>

namespace kw {

namespace {

// Marks the lists that are read by their name.
constexpr const char* kNamedProperty = "kwNamedList";

class NamedListAccessible : public QAccessibleWidget {
  public:
    explicit NamedListAccessible(QComboBox* list)
        : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text which) const override {
        if (which == QAccessible::Name) return widget()->accessibleName();
        if (which == QAccessible::Value) return List().currentText();
        return QAccessibleWidget::text(which);
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction())
            List().showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

  private:
    QComboBox& List() const { return *static_cast<QComboBox*>(widget()); }
};

// Consulted before Qt's own factory, which was installed earlier.
QAccessibleInterface* NamedListFactory(const QString& className, QObject* object) {
    // Returning nullptr for every other object leaves it to the factories consulted after this
    // one.
    if (className != QLatin1String("QComboBox") || !object->property(kNamedProperty).toBool())
        return nullptr;
    return new NamedListAccessible(static_cast<QComboBox*>(object));
}

}  // namespace

void NameListByWhatItIs(QComboBox& list) {
    // The static's initializer runs only once, so the factory is installed on the first call,
    // however many lists are flagged.
    static const bool installed = [] {
        QAccessible::installFactory(NamedListFactory);
        return true;
    }();
    (void)installed;
    list.setProperty(kNamedProperty, true);
}

}  // namespace kw
