#pragma once

#include <QWidget>

class QTextBrowser;

namespace pelmar
{

// Our help window: the HTML topics under help/html/, one per window's help keyword.
class THelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit THelpWindow(QWidget *aParent = nullptr);
    // Shows "html/" + keyword + ".html"; false when there is no such topic.
    bool ShowTopic(const QString &aKeyword);
    QString CurrentTopic() const { return FTopic; }
    QString Text() const;

    static QString TopicPath(const QString &aKeyword);

private:
    QTextBrowser *FBrowser;
    QString FTopic;
};

} // namespace pelmar
