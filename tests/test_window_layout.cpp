#include "test_main.h"
#include "test_window_support.h"
#include "testdir.h"

#include "ui/ui_mainwindow.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocumentFragment>

namespace {

const QString kYahei = QStringLiteral("微软雅黑");

// The thirteen style sheets, written out: a change to any of them in the
// layout shows here.
QString pushButtonStyle(const char *normal, const char *hover, const char *pressed)
{
    return QStringLiteral("QPushButton{\n%1}\nQPushButton:hover{\n%2}\nQPushButton:pressed{\n%3}")
        .arg(QString::fromUtf8(normal), QString::fromUtf8(hover), QString::fromUtf8(pressed));
}

QString styleFamily(const QString &name)
{
    static const QHash<QString, QString> families = {
        {QStringLiteral("GreyButton"),
         pushButtonStyle("\tbackground-color: #6C6C6C;\n\tcolor: white;\n\tfont-family: \"微软雅黑\";\n"
                         "\tfont-size: 16px;\n\tborder-radius: 14px;\n",
                         "\tbackground-color: #9D9D9D;\n", "\tborder: 1px solid #3C3C3C !important;\n")},
        {QStringLiteral("CollectButton"),
         pushButtonStyle("\tbackground-color: #FFF0F5;\n\tcolor: #a05e7a;\n\tfont-family: \"微软雅黑\";\n"
                         "\tfont-size: 16px;\n\tborder-radius: 14px;\n",
                         "\tbackground-color: #fff6f9;\n", "\tborder: 1px solid #FFC0CB !important;\n")},
        {QStringLiteral("CloudButton"),
         pushButtonStyle("\tbackground-color: #FAEBD7;\n\tcolor: #da7e4f;\n\tfont-family: \"微软雅黑\";\n"
                         "\tfont-size: 16px;\n\tborder-radius: 14px;\n",
                         "\tbackground-color: #f1e5d5;\n", "\tborder: 1px solid #DEB887 !important;\n")},
        {QStringLiteral("MinimizeDot"),
         pushButtonStyle("\tfont: 11pt \"微软雅黑\";\n\tbackground-color: #6C6C6C;\n\tcolor: white;\n"
                         "\tfont-family: \"微软雅黑\";\n\tfont-size: 24px;\n\tborder-radius: 12px;\n",
                         "\tbackground-color: #9D9D9D;\n", "\tborder: 1px solid #3C3C3C !important;\n")},
        {QStringLiteral("CloseDot"),
         pushButtonStyle("\tbackground-color: #CE0000;\n\tcolor: white;\n\tfont-family: \"微软雅黑\";\n"
                         "\tfont-size: 14px;\n\tborder-radius: 12px;\n",
                         "\tbackground-color: #FF2D2D;\n",
                         "\tbackground-color: #AE0000 !important;\n\tborder: 1px solid #3C3C3C !important;\n")},
        {QStringLiteral("GreyCombo"),
         QStringLiteral("background-color: #6C6C6C;\ncolor: white;\nfont-family: \"微软雅黑\";\nfont-size: 16px;")},
        {QStringLiteral("Panel"),
         QStringLiteral("color: rgba(89, 88, 102, 204);\nfont: 11pt \"微软雅黑\";\nborder-radius: 5px;\n"
                        "background-color: #C3C4C9;\nborder: 2px solid rgba(43, 43, 43, 255);")},
        {QStringLiteral("HelpPanel"),
         QStringLiteral("color: rgb(0, 0, 0);\nfont: 11pt \"微软雅黑\";\nborder-radius: 5px;\n"
                        "background-color: #C3C4C9;\nborder: 2px solid rgba(43, 43, 43, 255);")},
        {QStringLiteral("Caption"), QStringLiteral("font: 13pt \"微软雅黑\";")},
        {QStringLiteral("FieldCaption"),
         QStringLiteral("font: 13pt \"微软雅黑\";\nborder: none;\nbackground-color: transparent;")},
        {QStringLiteral("Borderless"), QStringLiteral("font: 15pt \"微软雅黑\";\nborder: none;")},
        {QStringLiteral("GroupFont"), QStringLiteral("font-family: \"微软雅黑\";")},
        {QStringLiteral("TabSize"), QStringLiteral("QTabBar::tab{width: 160px;}\nQTabBar::tab{height: 50px;}")},
    };
    return families.value(name);
}

// The visible text of a widget: button and label text (rich text as plain),
// group box title.
QString shownText(QWidget *widget)
{
    if (auto *button = qobject_cast<QPushButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        return box->title();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    return QString();
}

QStringList widgetChildren(const QWidget *parent)
{
    QStringList names;
    for (QObject *child : parent->children())
        if (child->isWidgetType() && !child->objectName().isEmpty())
            names << child->objectName();
    return names;
}

} // namespace

class TestWindowLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(icon); }

    void window()
    {
        TestDir dir;
        ShownWindow w;
        QCOMPARE(w->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Songloom"));
        QCOMPARE(w->size(), QSize(1225, 828));
        QCOMPARE(w->minimumSize(), QSize(996, 668));
        QCOMPARE(w->maximumSize(), QSize(16777215, 16777215));
        QCOMPARE(w->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        QVERIFY(w->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(!w->windowIcon().isNull());
        QCOMPARE(w->centralWidget(), w->centralwidget);

        // Resizing moves and scales nothing.
        w->resize(1400, 900);
        QCOMPARE(w->background->geometry(), QRect(-10, -20, 1251, 871));
        QCOMPARE(w->tabWidget->geometry(), QRect(70, 170, 1091, 601));
    }

    void tabs()
    {
        TestDir dir;
        ShownWindow w;
        const QStringList titles = {QStringLiteral("获取数据 "), QStringLiteral("词云"),   QStringLiteral("Music"),
                                    QStringLiteral("Lyric"),     QStringLiteral("Search"), QStringLiteral("使用说明")};
        const QList<QWidget *> pages = {w->tab, w->tab_2, w->tab_3, w->tab_4, w->tab_5, w->tab_6};
        QCOMPARE(w->tabWidget->count(), titles.size());
        QCOMPARE(w->tabWidget->currentIndex(), 0);
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(w->tabWidget->tabText(i), titles.at(i));
            QCOMPARE(w->tabWidget->widget(i), pages.at(i));
            QCOMPARE(w->tabWidget->tabBar()->tabRect(i).size(), QSize(160, 50));
            QCOMPARE(pages.at(i)->font().family(), kYahei);
            QCOMPARE(pages.at(i)->font().pointSize(), 13);
        }
    }

    // font: "13pt" / "16px" from the widget's font, "-" not checked (inherited).
    void widgets_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("text");

        auto row = [](const char *name, const char *cls, const char *parent, QRect geometry, const char *font,
                      const char *family, const char *text) {
            QTest::newRow(name) << QString::fromLatin1(cls) << QString::fromLatin1(parent) << geometry
                                << QString::fromLatin1(font) << QString::fromLatin1(family) << QString::fromUtf8(text);
        };
        row("background", "QLabel", "centralwidget", {-10, -20, 1251, 871}, "-", "", "");
        row("min_Button", "QPushButton", "centralwidget", {1040, 70, 25, 25}, "24px", "MinimizeDot", "");
        row("close_Button", "QPushButton", "centralwidget", {1090, 70, 25, 25}, "14px", "CloseDot", "");
        row("tabWidget", "QTabWidget", "centralwidget", {70, 170, 1091, 601}, "13pt", "TabSize", "");
        row("me_label", "QLabel", "centralwidget", {90, 80, 131, 71}, "-", "", "");
        row("label", "QLabel", "centralwidget", {520, 90, 241, 71}, "-", "", "");
        row("user_label", "QLabel", "centralwidget", {440, 110, 81, 41}, "13pt", "FieldCaption", "用户uid：");
        row("user_idEdit", "QLineEdit", "centralwidget", {550, 110, 181, 41}, "15pt", "Borderless", "");
        row("meButton", "QPushButton", "centralwidget", {100, 90, 111, 51}, "15pt", "Borderless", "");

        row("textBrowser", "QTextBrowser", "tab", {30, 100, 1021, 421}, "11pt", "Panel", "");
        row("console_label", "QLabel", "tab", {20, 50, 131, 51}, "13pt", "Caption", "控制台输出：");
        row("groupBox_3", "QGroupBox", "tab", {200, 0, 351, 91}, "13pt", "", "类型");
        row("lyricSpider_Button", "QPushButton", "groupBox_3", {210, 30, 121, 51}, "16px", "CollectButton", "歌词");
        row("musicSpider_Button", "QPushButton", "groupBox_3", {40, 30, 121, 51}, "16px", "CollectButton", "歌曲");

        row("cloud_label", "QLabel", "tab_2", {90, 50, 621, 421}, "11pt", "Panel", "");
        row("console_label_2", "QLabel", "tab_2", {20, 20, 121, 31}, "13pt", "Caption", "词云输出：");
        row("groupBox", "QGroupBox", "tab_2", {730, 70, 341, 131}, "13pt", "GroupFont", "样式");
        row("shapeBox", "QComboBox", "groupBox", {30, 70, 131, 41}, "16px", "GreyCombo", "");
        row("fontBox", "QComboBox", "groupBox", {190, 70, 131, 41}, "16px", "GreyCombo", "");
        row("label_3", "QLabel", "groupBox", {40, 30, 51, 31}, "13pt", "", "形状");
        row("label_4", "QLabel", "groupBox", {200, 30, 72, 31}, "13pt", "", "字体");
        row("groupBox_2", "QGroupBox", "tab_2", {730, 200, 341, 111}, "13pt", "", "词云");
        row("cloudLyric_Button", "QPushButton", "groupBox_2", {30, 40, 121, 51}, "16px", "CloudButton", "歌词");
        row("cloudArtist_Button", "QPushButton", "groupBox_2", {190, 40, 121, 51}, "16px", "CloudButton", "歌手");
        row("groupBox_4", "QGroupBox", "tab_2", {730, 330, 341, 171}, "13pt", "", "文件夹");
        row("file_Button", "QPushButton", "groupBox_4", {30, 70, 191, 61}, "16px", "GreyButton", "打开输出文件夹");
        row("fontfile_Button", "QPushButton", "groupBox_4", {230, 110, 101, 51}, "16px", "GreyButton", "字体");
        row("shapefile_Button", "QPushButton", "groupBox_4", {230, 40, 101, 51}, "16px", "GreyButton", "形状");

        row("music_table", "QTableWidget", "tab_3", {20, 70, 1041, 461}, "13pt", "", "");
        row("tableinf_Button", "QPushButton", "tab_3", {400, 10, 121, 51}, "16px", "GreyButton", "读取");
        row("clear_Button", "QPushButton", "tab_3", {590, 10, 121, 51}, "16px", "GreyButton", "清除");

        row("tableinf_Button_2", "QPushButton", "tab_4", {400, 10, 121, 51}, "16px", "GreyButton", "读取");
        row("music_table_2", "QTableWidget", "tab_4", {20, 70, 1041, 461}, "13pt", "", "");
        row("clear_Button_2", "QPushButton", "tab_4", {590, 10, 121, 51}, "16px", "GreyButton", "清除");

        row("label_2", "QLabel", "tab_5", {290, 10, 241, 71}, "-", "", "");
        row("music_label", "QLabel", "tab_5", {210, 30, 81, 41}, "13pt", "FieldCaption", "歌曲id：");
        row("music_idEdit", "QLineEdit", "tab_5", {320, 30, 181, 41}, "15pt", "Borderless", "");
        row("lyric_Browser", "QTextBrowser", "tab_5", {30, 100, 1021, 421}, "11pt", "Panel", "");
        row("search_lyric", "QPushButton", "tab_5", {620, 20, 131, 51}, "16px", "GreyButton", "搜索");
        row("clear_Button_3", "QPushButton", "tab_5", {800, 20, 121, 51}, "16px", "GreyButton", "清除");

        row("readme_browser", "QTextBrowser", "tab_6", {20, 40, 1021, 481}, "11pt", "HelpPanel", "");
    }

    void widgets()
    {
        QFETCH(QString, className);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        QFETCH(QString, font);
        QFETCH(QString, family);
        QFETCH(QString, text);

        TestDir dir;
        ShownWindow w;
        auto *widget = w->findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(widget);
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->styleSheet(), styleFamily(family));
        QCOMPARE(shownText(widget), text);
        widget->ensurePolished();
        if (font != QLatin1String("-")) {
            QCOMPARE(widget->font().family(), kYahei);
            if (font.endsWith(QLatin1String("pt")))
                QCOMPARE(widget->font().pointSize(), font.chopped(2).toInt());
            else
                QCOMPARE(widget->font().pixelSize(), font.chopped(2).toInt());
        }
    }

    void groupBoxIsNotBold()
    {
        TestDir dir;
        ShownWindow w;
        QCOMPARE(w->groupBox->font().weight(), 50);
    }

    // Later siblings are drawn above earlier ones.
    void stacking()
    {
        TestDir dir;
        ShownWindow w;
        QCOMPARE(
            widgetChildren(w->centralwidget),
            (QStringList{QStringLiteral("background"), QStringLiteral("min_Button"), QStringLiteral("close_Button"),
                         QStringLiteral("tabWidget"), QStringLiteral("me_label"), QStringLiteral("label"),
                         QStringLiteral("user_label"), QStringLiteral("user_idEdit"), QStringLiteral("meButton")}));
        QCOMPARE(widgetChildren(w->tab_3),
                 (QStringList{QStringLiteral("tableinf_Button"), QStringLiteral("clear_Button"),
                              QStringLiteral("music_table")}));
        QCOMPARE(widgetChildren(w->tab_4),
                 (QStringList{QStringLiteral("tableinf_Button_2"), QStringLiteral("music_table_2"),
                              QStringLiteral("clear_Button_2")}));
    }

    void focusOrder()
    {
        TestDir dir;
        ShownWindow w;
        QCOMPARE(w->user_idEdit->nextInFocusChain(), w->musicSpider_Button);
        QCOMPARE(w->musicSpider_Button->nextInFocusChain(), w->lyricSpider_Button);
        QCOMPARE(w->lyricSpider_Button->nextInFocusChain(), w->cloudLyric_Button);
    }

    // The me button takes clicks on its own area only; the image's margin
    // belongs to the image label.
    void meButtonArea_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("widget");
        QTest::newRow("button's top left") << QPoint(100, 90) << QStringLiteral("meButton");
        QTest::newRow("button's bottom right") << QPoint(210, 140) << QStringLiteral("meButton");
        QTest::newRow("image margin left") << QPoint(95, 100) << QStringLiteral("me_label");
        QTest::newRow("image margin below") << QPoint(150, 145) << QStringLiteral("me_label");
    }

    void meButtonArea()
    {
        QFETCH(QPoint, point);
        QFETCH(QString, widget);
        TestDir dir;
        ShownWindow w;
        QWidget *hit = w->centralwidget->childAt(point);
        QVERIFY(hit);
        QCOMPARE(hit->objectName(), widget);
    }

    // Neither frame nor background nor text: the window looks the same with
    // the me button hidden.
    void meButtonIsInvisible()
    {
        TestDir dir;
        ShownWindow w;
        const QRect area = w->meButton->geometry();
        const QImage shown = w->centralwidget->grab(area).toImage();
        w->meButton->hide();
        QCOMPARE(w->centralwidget->grab(area).toImage(), shown);
    }

    void images_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("shownBy");
        QTest::newRow("bg") << QStringLiteral("bg.png") << QSize(974, 586) << QStringLiteral("background");
        QTest::newRow("tabitem-hover") << QStringLiteral("tabitem-hover.png") << QSize(200, 70)
                                       << QStringLiteral("label,label_2");
        QTest::newRow("icon") << QStringLiteral("icon.png") << QSize(99, 100) << QString();
        QTest::newRow("me") << QStringLiteral("me.png") << QSize(874, 494) << QStringLiteral("me_label");
    }

    void images()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QString, shownBy);
        QFile resource(QStringLiteral(":/icon/data/icon/") + name);
        QFile file(sourcePath(QStringLiteral("data/icon/") + name));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(resource.readAll(), file.readAll());

        const QImage image(resource.fileName());
        QCOMPARE(image.size(), size);
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);

        TestDir dir;
        ShownWindow w;
        for (const QString &label : shownBy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            auto *shown = w->findChild<QLabel *>(label);
            QVERIFY(shown->hasScaledContents());
            QCOMPARE(shown->pixmap(Qt::ReturnByValue).size(), size);
        }
    }

    // Opaque panel pixels 56..917 across and 46..539 down; a shadow that
    // fades from about a quarter to nothing within 25 px; clear outside.
    void backgroundTransparency_data()
    {
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<int>("minAlpha");
        QTest::addColumn<int>("maxAlpha");
        QTest::newRow("panel left edge") << QPoint(56, 300) << 255 << 255;
        QTest::newRow("panel right edge") << QPoint(917, 300) << 255 << 255;
        QTest::newRow("panel top edge") << QPoint(480, 46) << 255 << 255;
        QTest::newRow("panel bottom edge") << QPoint(480, 539) << 255 << 255;
        QTest::newRow("shadow next to the left edge") << QPoint(55, 300) << 40 << 80;
        QTest::newRow("shadow next to the bottom edge") << QPoint(480, 540) << 40 << 80;
        QTest::newRow("shadow fading") << QPoint(480, 555) << 1 << 40;
        QTest::newRow("clear beyond the shadow, left") << QPoint(25, 300) << 0 << 0;
        QTest::newRow("clear beyond the shadow, below") << QPoint(480, 570) << 0 << 0;
        QTest::newRow("clear corner") << QPoint(973, 585) << 0 << 0;
    }

    void backgroundTransparency()
    {
        QFETCH(QPoint, pixel);
        QFETCH(int, minAlpha);
        QFETCH(int, maxAlpha);
        const QColor colour = QImage(QStringLiteral(":/icon/data/icon/bg.png")).pixelColor(pixel);
        QVERIFY2(colour.alpha() >= minAlpha && colour.alpha() <= maxAlpha, qPrintable(QString::number(colour.alpha())));
        if (colour.alpha() == 255)
            QCOMPARE(colour, QColor(Qt::white));
    }

    void shapeMasks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("cloud") << QStringLiteral("cloud.jpg");
        QTest::newRow("heart") << QStringLiteral("heart.jpg");
        QTest::newRow("music") << QStringLiteral("music.jpg");
    }

    void shapeMasks()
    {
        QFETCH(QString, name);
        QImageReader reader(sourcePath(QStringLiteral("data/wordcloud/shape/") + name));
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QVERIFY(!image.hasAlphaChannel());
        QVERIFY(image.width() >= 800 && image.height() >= 600);
        QCOMPARE(qGray(image.pixel(0, 0)) > 240, true);
        int dark = 0;
        for (int y = 0; y < image.height(); y += 10)
            for (int x = 0; x < image.width(); x += 10)
                dark += qGray(image.pixel(x, y)) < 40;
        QVERIFY2(dark * 100 > (image.width() / 10) * (image.height() / 10) * 15, "too little shape");
    }

    void tableHeaders()
    {
        TestDir dir;
        ShownWindow w;
        const QList<QPair<QTableWidget *, QStringList>> tables = {
            {w->music_table, {QStringLiteral("歌曲id"), QStringLiteral("歌曲名"), QStringLiteral("歌手")}},
            {w->music_table_2, {QStringLiteral("歌曲id"), QStringLiteral("歌词")}},
        };
        for (const auto &table : tables) {
            QCOMPARE(table.first->columnCount(), table.second.size());
            QCOMPARE(table.first->rowCount(), 0);
            for (int c = 0; c < table.second.size(); ++c) {
                QCOMPARE(table.first->horizontalHeaderItem(c)->text(), table.second.at(c));
                QCOMPARE(table.first->horizontalHeaderItem(c)->font().family(), kYahei);
                QCOMPARE(table.first->horizontalHeaderItem(c)->font().pointSize(), 12);
            }
        }
    }

    void boxesEmptyAfterSetupUi()
    {
        QMainWindow bare;
        Ui_MainWindow ui;
        ui.setupUi(&bare);
        QCOMPARE(ui.shapeBox->count(), 0);
        QCOMPARE(ui.fontBox->count(), 0);
        QCOMPARE(bare.windowTitle(), QStringLiteral("MainWindow"));
        QCOMPARE(ui.tabWidget->currentIndex(), 0);
    }

    void emptyDocuments()
    {
        TestDir dir;
        ShownWindow w;
        for (QTextBrowser *browser : {w->textBrowser, w->lyric_Browser}) {
            QTextDocument *doc = browser->document();
            QCOMPARE(doc->blockCount(), 1);
            QCOMPARE(doc->toPlainText(), QString());
            const QTextBlockFormat format = doc->firstBlock().blockFormat();
            QCOMPARE(format.topMargin(), 0.0);
            QCOMPARE(format.leftMargin(), 0.0);
            QCOMPARE(format.textIndent(), 0.0);
        }
    }

    // Formats: A bold 18 pt, H "SimSun" bold 16 pt, B "SimSun" 16 pt behind four blanks.
    void helpDocument_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<QChar>("format");
        QTest::addColumn<QString>("text");
        const QList<QPair<char, const char *>> paragraphs = {
            {'A', "权限："},
            {'A', "    PC:设置>消息与隐私>我的听歌排行>所有人可见"},
            {'A', "    手机:设置>消息与隐私设置>隐私设置>个人主页展示设置>谁可以看到我的听歌排行>所有人"},
            {'A', "    不开启权限无法获取信息！"},
            {'E', ""},
            {'H', "获取数据"},
            {'B', "    歌曲：输入用户uid，爬取听歌历史排行中的所有歌曲"},
            {'B', "    歌词：获取完歌曲信息之后，通过歌曲爬取歌词信息"},
            {'B', "    使用：先点歌曲，再点歌词"},
            {'H', "词云"},
            {'B', "    歌曲：通过歌曲信息生成词云"},
            {'B', "    歌手：通过歌手信息生成词云"},
            {'B',
             "    使用：选择词云的形状和字体，点击歌曲或者歌词生成对应的词云。字体或形状可在data/wordcloud的font或者"
             "shape中自行添加，点击形状和字体按钮可快速打开相应文件夹。"},
            {'H', "Music"},
            {'B', "    读取：未输入用户uid时，读取所有信息，输入用户uid时读取特定用户的信息"},
            {'B', "    清除：清除当前表格"},
            {'H', "Lyric"},
            {'B', "    同Music功能，查看的信息为歌词信息"},
            {'H', "Search"},
            {'B', "    输入歌曲的id，获取其歌词"},
        };
        for (int i = 0; i < paragraphs.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("paragraph %1").arg(i + 1)))
                << i << QChar::fromLatin1(paragraphs.at(i).first) << QString::fromUtf8(paragraphs.at(i).second);
    }

    void helpDocument()
    {
        QFETCH(int, block);
        QFETCH(QChar, format);
        QFETCH(QString, text);
        TestDir dir;
        ShownWindow w;
        QTextDocument *doc = w->readme_browser->document();
        QCOMPARE(doc->blockCount(), 20);
        const QTextBlock paragraph = doc->findBlockByNumber(block);
        QCOMPARE(paragraph.text(), text);
        QTextCharFormat run = paragraph.charFormat();
        if (!text.isEmpty()) {
            QTextCursor cursor(paragraph);
            cursor.movePosition(QTextCursor::NextCharacter);
            run = cursor.charFormat();
        }
        switch (format.toLatin1()) {
        case 'A':
        case 'E':
            QCOMPARE(run.fontPointSize(), 18.0);
            QCOMPARE(run.fontWeight(), int(QFont::Bold));
            break;
        case 'H':
            QCOMPARE(run.fontFamily(), QStringLiteral("SimSun"));
            QCOMPARE(run.fontPointSize(), 16.0);
            QCOMPARE(run.fontWeight(), int(QFont::Bold));
            break;
        case 'B':
            QCOMPARE(run.fontFamily(), QStringLiteral("SimSun"));
            QCOMPARE(run.fontPointSize(), 16.0);
            QVERIFY(run.fontWeight() <= int(QFont::Normal));
            break;
        }
    }

    // Pixels off the captions: the dots' centres, the buttons' left margins.
    void pressedLook_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("close dot") << QStringLiteral("close_Button") << false << QPoint(12, 12)
                                   << QColor(0xCE, 0x00, 0x00);
        QTest::newRow("close dot pressed")
            << QStringLiteral("close_Button") << true << QPoint(12, 12) << QColor(0xAE, 0x00, 0x00);
        QTest::newRow("minimise dot") << QStringLiteral("min_Button") << false << QPoint(12, 12)
                                      << QColor(0x6C, 0x6C, 0x6C);
        QTest::newRow("grey button") << QStringLiteral("tableinf_Button") << false << QPoint(8, 25)
                                     << QColor(0x6C, 0x6C, 0x6C);
        QTest::newRow("grey button pressed: border")
            << QStringLiteral("tableinf_Button") << true << QPoint(0, 25) << QColor(0x3C, 0x3C, 0x3C);
        QTest::newRow("songs button") << QStringLiteral("musicSpider_Button") << false << QPoint(8, 25)
                                      << QColor(0xFF, 0xF0, 0xF5);
        QTest::newRow("songs button pressed: border")
            << QStringLiteral("musicSpider_Button") << true << QPoint(0, 25) << QColor(0xFF, 0xC0, 0xCB);
        QTest::newRow("cloud button") << QStringLiteral("cloudLyric_Button") << false << QPoint(8, 25)
                                      << QColor(0xFA, 0xEB, 0xD7);
        QTest::newRow("cloud button pressed: border")
            << QStringLiteral("cloudLyric_Button") << true << QPoint(0, 25) << QColor(0xDE, 0xB8, 0x87);
    }

    void pressedLook()
    {
        QFETCH(QString, button);
        QFETCH(bool, pressed);
        QFETCH(QPoint, pixel);
        QFETCH(QColor, colour);
        TestDir dir;
        ShownWindow w;
        auto *widget = w->findChild<QPushButton *>(button);
        widget->setDown(pressed);
        QCOMPARE(widget->grab().toImage().pixelColor(pixel), colour);
        widget->setDown(false);
    }
};

SONGLOOM_TEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
