#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QStringList>
#include <QWidget>
#include <functional>

// What a walk of a window's accessible tree found: how many visible controls take the keyboard
// or act when pressed, and those of them without an accessible name (role and object name).
struct TAccessibleNamesReport
{
    int controls = 0;
    QStringList unnamed;
};

inline TAccessibleNamesReport checkAccessibleNames(QWidget* window)
{
    TAccessibleNamesReport report;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node || node->state().invisible)
            return;
        QAccessibleActionInterface* actions = node->actionInterface();
        const bool control = node->state().focusable || (actions && !actions->actionNames().isEmpty());
        if (node != root && control) {
            ++report.controls;
            if (node->text(QAccessible::Name).trimmed().isEmpty()) {
                QObject* object = node->object();
                report.unnamed << QStringLiteral("role %1 %2")
                                      .arg(int(node->role()))
                                      .arg(object ? object->objectName() : QString());
            }
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(root);
    return report;
}
