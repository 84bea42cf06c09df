// The main window's actions of the shell: "Nowy", "Import", "Ustawienia", the tray.
#include "gui/documents/NewDocumentDialog.h"
#include "gui/shell/MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace pelmar;

// Tests the main window's shell: the order and entries of the menu bar, the first two and last
// toolbar buttons, and the texts and default choice of the new-document dialog. It also checks
// that NewDocument opens each requested document in its own MDI subwindow. Texts are compared with
// '&' accelerators removed and separators written as "-".
TEST(ShellActions, MenusAndToolbar)
{
    TVEDRAMainForm main;
    QMap<QString, QStringList> menus;
    QStringList order;
    for (QAction *m : main.menuBar()->actions()) {
        QStringList entries;
        for (QAction *a : m->menu()->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : QString(a->text()).remove(u'&'));
        order << QString(m->text()).remove(u'&');
        menus.insert(order.last(), entries);
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("Plik"), QStringLiteral("Funkcje"),
                                  QStringLiteral("Narzędzia"), QStringLiteral("Pomoc")}));
    EXPECT_EQ(menus.value(QStringLiteral("Plik")).value(0), QStringLiteral("Nowy"));
    EXPECT_EQ(menus.value(QStringLiteral("Funkcje")),
              (QStringList{QStringLiteral("Import"), QStringLiteral("Nagraj"),
                           QStringLiteral("Minimalizuj do Paska zadań")}));
    EXPECT_EQ(menus.value(QStringLiteral("Narzędzia")), QStringList{QStringLiteral("Ustawienia")});
    QStringList bar;
    for (QAction *a : main.findChild<QToolBar *>(QStringLiteral("ToolBar"))->actions())
        if (!a->isSeparator())
            bar << (a->text().isEmpty() ? QStringLiteral("Otwórz") : QString(a->text()).remove(u'&'));
    EXPECT_EQ(bar.mid(0, 2), (QStringList{QStringLiteral("Nowy"), QStringLiteral("Import")}));
    EXPECT_EQ(bar.last(), QStringLiteral("Ustawienia"));
}

TEST(ShellActions, NewDocumentWindows)
{
    TVEDRANewForm dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Nowy"));
    QStringList texts;
    for (QLabel *l : dialog.findChildren<QLabel *>())
        texts << l->text();
    for (QRadioButton *r : dialog.findChildren<QRadioButton *>())
        texts << r->text();
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        texts << b->text();
    for (const char *t : {"Wybór typu dokumentu", "Paragon lub faktura", "Raport dobowy", "Otwórz", "Anuluj"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    // The receipt choice is the one selected by default.
    EXPECT_TRUE(dialog.ReceiptChosen());

    TVEDRAMainForm main;
    // Each call adds one subwindow in call order. The two windows differ in class, so true and
    // false pick different document forms.
    QWidget *receipt = NewDocument(&main, true);
    QWidget *report = NewDocument(&main, false);
    ASSERT_EQ(main.MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(main.MdiArea()->subWindowList()[0]->widget(), receipt);
    EXPECT_EQ(main.MdiArea()->subWindowList()[1]->widget(), report);
    EXPECT_NE(receipt->metaObject()->className(), report->metaObject()->className());
}
