#include "ui_mainwindow.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QWidget>

namespace styles {
// clang-format off

// One property a line, in the form a form designer writes style sheets.
const char GreyButtonStyle[] =
    "QPushButton{\n"
    "\tbackground-color: #6C6C6C;\n"
    "\tcolor: white;\n"
    "\tfont-family: \"微软雅黑\";\n"
    "\tfont-size: 16px;\n"
    "\tborder-radius: 14px;\n"
    "}\n"
    "QPushButton:hover{\n"
    "\tbackground-color: #9D9D9D;\n"
    "}\n"
    "QPushButton:pressed{\n"
    "\tborder: 1px solid #3C3C3C !important;\n"
    "}";

const char CollectButtonStyle[] =
    "QPushButton{\n"
    "\tbackground-color: #FFF0F5;\n"
    "\tcolor: #a05e7a;\n"
    "\tfont-family: \"微软雅黑\";\n"
    "\tfont-size: 16px;\n"
    "\tborder-radius: 14px;\n"
    "}\n"
    "QPushButton:hover{\n"
    "\tbackground-color: #fff6f9;\n"
    "}\n"
    "QPushButton:pressed{\n"
    "\tborder: 1px solid #FFC0CB !important;\n"
    "}";

const char CloudButtonStyle[] =
    "QPushButton{\n"
    "\tbackground-color: #FAEBD7;\n"
    "\tcolor: #da7e4f;\n"
    "\tfont-family: \"微软雅黑\";\n"
    "\tfont-size: 16px;\n"
    "\tborder-radius: 14px;\n"
    "}\n"
    "QPushButton:hover{\n"
    "\tbackground-color: #f1e5d5;\n"
    "}\n"
    "QPushButton:pressed{\n"
    "\tborder: 1px solid #DEB887 !important;\n"
    "}";

const char MinimizeDotStyle[] =
    "QPushButton{\n"
    "\tfont: 11pt \"微软雅黑\";\n"
    "\tbackground-color: #6C6C6C;\n"
    "\tcolor: white;\n"
    "\tfont-family: \"微软雅黑\";\n"
    "\tfont-size: 24px;\n"
    "\tborder-radius: 12px;\n"
    "}\n"
    "QPushButton:hover{\n"
    "\tbackground-color: #9D9D9D;\n"
    "}\n"
    "QPushButton:pressed{\n"
    "\tborder: 1px solid #3C3C3C !important;\n"
    "}";

const char CloseDotStyle[] =
    "QPushButton{\n"
    "\tbackground-color: #CE0000;\n"
    "\tcolor: white;\n"
    "\tfont-family: \"微软雅黑\";\n"
    "\tfont-size: 14px;\n"
    "\tborder-radius: 12px;\n"
    "}\n"
    "QPushButton:hover{\n"
    "\tbackground-color: #FF2D2D;\n"
    "}\n"
    "QPushButton:pressed{\n"
    "\tbackground-color: #AE0000 !important;\n"
    "\tborder: 1px solid #3C3C3C !important;\n"
    "}";

const char GreyComboStyle[] =
    "background-color: #6C6C6C;\n"
    "color: white;\n"
    "font-family: \"微软雅黑\";\n"
    "font-size: 16px;";

const char PanelStyle[] =
    "color: rgba(89, 88, 102, 204);\n"
    "font: 11pt \"微软雅黑\";\n"
    "border-radius: 5px;\n"
    "background-color: #C3C4C9;\n"
    "border: 2px solid rgba(43, 43, 43, 255);";

const char HelpPanelStyle[] =
    "color: rgb(0, 0, 0);\n"
    "font: 11pt \"微软雅黑\";\n"
    "border-radius: 5px;\n"
    "background-color: #C3C4C9;\n"
    "border: 2px solid rgba(43, 43, 43, 255);";

const char CaptionStyle[] = "font: 13pt \"微软雅黑\";";

const char FieldCaptionStyle[] =
    "font: 13pt \"微软雅黑\";\n"
    "border: none;\n"
    "background-color: transparent;";

const char BorderlessStyle[] =
    "font: 15pt \"微软雅黑\";\n"
    "border: none;";

const char GroupFontStyle[] = "font-family: \"微软雅黑\";";

const char TabSizeStyle[] =
    "QTabBar::tab{width: 160px;}\n"
    "QTabBar::tab{height: 50px;}";

// clang-format on
} // namespace styles

namespace {

QFont yahei(int pointSize)
{
    QFont font;
    font.setFamily(QStringLiteral("微软雅黑"));
    font.setPointSize(pointSize);
    return font;
}

template <class Widget>
Widget *make(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(QRect(x, y, w, h));
    return widget;
}

void setStyle(QWidget *widget, const char *family)
{
    widget->setStyleSheet(QString::fromUtf8(family));
}

QLabel *makePicture(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &resource)
{
    QLabel *label = make<QLabel>(parent, name, x, y, w, h);
    label->setPixmap(QPixmap(resource));
    label->setScaledContents(true);
    return label;
}

QWidget *makePage(const char *name)
{
    auto *page = new QWidget();
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

void makeHeader(QTableWidget *table, int columns)
{
    table->setColumnCount(columns);
    for (int i = 0; i < columns; ++i) {
        auto *item = new QTableWidgetItem();
        item->setFont(yahei(12));
        table->setHorizontalHeaderItem(i, item);
    }
}

QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text, nullptr);
}

// The document defaults shared by the console, the lyric pane and the help page.
const char kDocumentHead[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
    "p, li { white-space: pre-wrap; }\n"
    "</style></head><body style=\" font-family:'微软雅黑'; font-size:11pt; font-weight:400; "
    "font-style:normal;\">\n";
const char kParagraphMargins[] = "margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
                                 "-qt-block-indent:0; text-indent:0px;";

QString emptyDocument()
{
    return QString::fromUtf8(kDocumentHead)
        + QStringLiteral("<p style=\"-qt-paragraph-type:empty; %1\"><br /></p></body></html>")
              .arg(QString::fromUtf8(kParagraphMargins));
}

enum class Run { Access, AccessIndented, Gap, Head, Body };

struct HelpParagraph {
    Run run;
    const char *text;
};

// ">" is written as an entity: the text goes into the document as HTML.
const HelpParagraph kHelp[] = {
    {Run::Access, "权限："},
    {Run::AccessIndented, "PC:设置&gt;消息与隐私&gt;我的听歌排行&gt;所有人可见"},
    {Run::AccessIndented,
     "手机:设置&gt;消息与隐私设置&gt;隐私设置&gt;个人主页展示设置&gt;谁可以看到我的听歌排行&gt;所有人"},
    {Run::AccessIndented, "不开启权限无法获取信息！"},
    {Run::Gap, ""},
    {Run::Head, "获取数据"},
    {Run::Body, "歌曲：输入用户uid，爬取听歌历史排行中的所有歌曲"},
    {Run::Body, "歌词：获取完歌曲信息之后，通过歌曲爬取歌词信息"},
    {Run::Body, "使用：先点歌曲，再点歌词"},
    {Run::Head, "词云"},
    {Run::Body, "歌曲：通过歌曲信息生成词云"},
    {Run::Body, "歌手：通过歌手信息生成词云"},
    {Run::Body,
     "使用：选择词云的形状和字体，点击歌曲或者歌词生成对应的词云。字体或形状可在data/wordcloud的font或者"
     "shape中自行添加，点击形状和字体按钮可快速打开相应文件夹。"},
    {Run::Head, "Music"},
    {Run::Body, "读取：未输入用户uid时，读取所有信息，输入用户uid时读取特定用户的信息"},
    {Run::Body, "清除：清除当前表格"},
    {Run::Head, "Lyric"},
    {Run::Body, "同Music功能，查看的信息为歌词信息"},
    {Run::Head, "Search"},
    {Run::Body, "输入歌曲的id，获取其歌词"},
};

QString helpDocument()
{
    const QString margins = QString::fromUtf8(kParagraphMargins);
    const QString paragraph = QStringLiteral("<p style=\" %1\"><span style=\" %2\">%3</span></p>\n");
    const QString access = QStringLiteral("font-size:18pt; font-weight:600;");
    QString html = QString::fromUtf8(kDocumentHead);
    for (const HelpParagraph &p : kHelp) {
        const QString text = tr(p.text);
        switch (p.run) {
        case Run::Access: html += paragraph.arg(margins, access, text); break;
        case Run::AccessIndented: html += paragraph.arg(margins, access, QStringLiteral("    ") + text); break;
        case Run::Gap:
            html += QStringLiteral("<p style=\"-qt-paragraph-type:empty; %1 %2\"><br /></p>\n").arg(margins, access);
            break;
        case Run::Head:
            html += paragraph.arg(margins,
                                  QStringLiteral("font-family:'SimSun'; font-size:16pt; "
                                                 "font-weight:600;"),
                                  text);
            break;
        case Run::Body:
            html += paragraph.arg(margins, QStringLiteral("font-family:'SimSun'; font-size:16pt;"),
                                  QStringLiteral("    ") + text);
            break;
        }
    }
    return html + QStringLiteral("</body></html>");
}

QString fieldCaption(const char *text)
{
    return QStringLiteral("<html><head/><body><p><span style=\" font-size:12pt;\">%1</span></p>"
                          "</body></html>")
        .arg(tr(text));
}

} // namespace

void Ui_MainWindow::setupUi(QMainWindow *MainWindow)
{
    MainWindow->setObjectName(QStringLiteral("MainWindow"));
    MainWindow->resize(1225, 828);
    MainWindow->setMinimumSize(QSize(996, 668));
    MainWindow->setMaximumSize(QSize(16777215, 16777215));

    centralwidget = new QWidget(MainWindow);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));

    background =
        makePicture(centralwidget, "background", -10, -20, 1251, 871, QStringLiteral(":/icon/data/icon/bg.png"));
    min_Button = make<QPushButton>(centralwidget, "min_Button", 1040, 70, 25, 25);
    setStyle(min_Button, styles::MinimizeDotStyle);
    close_Button = make<QPushButton>(centralwidget, "close_Button", 1090, 70, 25, 25);
    setStyle(close_Button, styles::CloseDotStyle);
    tabWidget = make<QTabWidget>(centralwidget, "tabWidget", 70, 170, 1091, 601);
    tabWidget->setFont(yahei(13));

    tab = makePage("tab");
    textBrowser = make<QTextBrowser>(tab, "textBrowser", 30, 100, 1021, 421);
    setStyle(textBrowser, styles::PanelStyle);
    console_label = make<QLabel>(tab, "console_label", 20, 50, 131, 51);
    setStyle(console_label, styles::CaptionStyle);
    groupBox_3 = make<QGroupBox>(tab, "groupBox_3", 200, 0, 351, 91);
    groupBox_3->setFont(yahei(13));
    lyricSpider_Button = make<QPushButton>(groupBox_3, "lyricSpider_Button", 210, 30, 121, 51);
    setStyle(lyricSpider_Button, styles::CollectButtonStyle);
    musicSpider_Button = make<QPushButton>(groupBox_3, "musicSpider_Button", 40, 30, 121, 51);
    setStyle(musicSpider_Button, styles::CollectButtonStyle);
    tabWidget->addTab(tab, QString());

    tab_2 = makePage("tab_2");
    cloud_label = make<QLabel>(tab_2, "cloud_label", 90, 50, 621, 421);
    setStyle(cloud_label, styles::PanelStyle);
    console_label_2 = make<QLabel>(tab_2, "console_label_2", 20, 20, 121, 31);
    setStyle(console_label_2, styles::CaptionStyle);
    groupBox = make<QGroupBox>(tab_2, "groupBox", 730, 70, 341, 131);
    QFont groupFont = yahei(13);
    groupFont.setBold(false);
    groupFont.setWeight(50);
    groupBox->setFont(groupFont);
    setStyle(groupBox, styles::GroupFontStyle);
    shapeBox = make<QComboBox>(groupBox, "shapeBox", 30, 70, 131, 41);
    setStyle(shapeBox, styles::GreyComboStyle);
    fontBox = make<QComboBox>(groupBox, "fontBox", 190, 70, 131, 41);
    setStyle(fontBox, styles::GreyComboStyle);
    label_3 = make<QLabel>(groupBox, "label_3", 40, 30, 51, 31);
    label_3->setFont(yahei(13));
    label_4 = make<QLabel>(groupBox, "label_4", 200, 30, 72, 31);
    label_4->setFont(yahei(13));
    groupBox_2 = make<QGroupBox>(tab_2, "groupBox_2", 730, 200, 341, 111);
    groupBox_2->setFont(yahei(13));
    cloudLyric_Button = make<QPushButton>(groupBox_2, "cloudLyric_Button", 30, 40, 121, 51);
    setStyle(cloudLyric_Button, styles::CloudButtonStyle);
    cloudArtist_Button = make<QPushButton>(groupBox_2, "cloudArtist_Button", 190, 40, 121, 51);
    setStyle(cloudArtist_Button, styles::CloudButtonStyle);
    groupBox_4 = make<QGroupBox>(tab_2, "groupBox_4", 730, 330, 341, 171);
    groupBox_4->setFont(yahei(13));
    file_Button = make<QPushButton>(groupBox_4, "file_Button", 30, 70, 191, 61);
    setStyle(file_Button, styles::GreyButtonStyle);
    fontfile_Button = make<QPushButton>(groupBox_4, "fontfile_Button", 230, 110, 101, 51);
    setStyle(fontfile_Button, styles::GreyButtonStyle);
    shapefile_Button = make<QPushButton>(groupBox_4, "shapefile_Button", 230, 40, 101, 51);
    setStyle(shapefile_Button, styles::GreyButtonStyle);
    tabWidget->addTab(tab_2, QString());

    tab_3 = makePage("tab_3");
    music_table = make<QTableWidget>(tab_3, "music_table", 20, 70, 1041, 461);
    music_table->setFont(yahei(13));
    makeHeader(music_table, 3);
    tableinf_Button = make<QPushButton>(tab_3, "tableinf_Button", 400, 10, 121, 51);
    setStyle(tableinf_Button, styles::GreyButtonStyle);
    clear_Button = make<QPushButton>(tab_3, "clear_Button", 590, 10, 121, 51);
    setStyle(clear_Button, styles::GreyButtonStyle);
    tableinf_Button->raise();
    clear_Button->raise();
    music_table->raise();
    tabWidget->addTab(tab_3, QString());

    tab_4 = makePage("tab_4");
    tableinf_Button_2 = make<QPushButton>(tab_4, "tableinf_Button_2", 400, 10, 121, 51);
    setStyle(tableinf_Button_2, styles::GreyButtonStyle);
    music_table_2 = make<QTableWidget>(tab_4, "music_table_2", 20, 70, 1041, 461);
    music_table_2->setFont(yahei(13));
    makeHeader(music_table_2, 2);
    clear_Button_2 = make<QPushButton>(tab_4, "clear_Button_2", 590, 10, 121, 51);
    setStyle(clear_Button_2, styles::GreyButtonStyle);
    tabWidget->addTab(tab_4, QString());

    tab_5 = makePage("tab_5");
    label_2 = makePicture(tab_5, "label_2", 290, 10, 241, 71, QStringLiteral(":/icon/data/icon/tabitem-hover.png"));
    music_label = make<QLabel>(tab_5, "music_label", 210, 30, 81, 41);
    setStyle(music_label, styles::FieldCaptionStyle);
    // Rich-text labels take presses by default; captions must let them
    // through to the window so that pressing one drags it like any label.
    music_label->setTextInteractionFlags(Qt::NoTextInteraction);
    music_idEdit = make<QLineEdit>(tab_5, "music_idEdit", 320, 30, 181, 41);
    setStyle(music_idEdit, styles::BorderlessStyle);
    lyric_Browser = make<QTextBrowser>(tab_5, "lyric_Browser", 30, 100, 1021, 421);
    setStyle(lyric_Browser, styles::PanelStyle);
    search_lyric = make<QPushButton>(tab_5, "search_lyric", 620, 20, 131, 51);
    setStyle(search_lyric, styles::GreyButtonStyle);
    clear_Button_3 = make<QPushButton>(tab_5, "clear_Button_3", 800, 20, 121, 51);
    setStyle(clear_Button_3, styles::GreyButtonStyle);
    tabWidget->addTab(tab_5, QString());

    tab_6 = makePage("tab_6");
    readme_browser = make<QTextBrowser>(tab_6, "readme_browser", 20, 40, 1021, 481);
    setStyle(readme_browser, styles::HelpPanelStyle);
    tabWidget->addTab(tab_6, QString());
    // Only now: pages added under a styled tab widget would not inherit its font.
    setStyle(tabWidget, styles::TabSizeStyle);

    me_label = makePicture(centralwidget, "me_label", 90, 80, 131, 71, QStringLiteral(":/icon/data/icon/me.png"));
    label = makePicture(centralwidget, "label", 520, 90, 241, 71, QStringLiteral(":/icon/data/icon/tabitem-hover.png"));
    user_label = make<QLabel>(centralwidget, "user_label", 440, 110, 81, 41);
    setStyle(user_label, styles::FieldCaptionStyle);
    user_label->setTextInteractionFlags(Qt::NoTextInteraction);
    user_idEdit = make<QLineEdit>(centralwidget, "user_idEdit", 550, 110, 181, 41);
    setStyle(user_idEdit, styles::BorderlessStyle);
    meButton = make<QPushButton>(centralwidget, "meButton", 100, 90, 111, 51);
    setStyle(meButton, styles::BorderlessStyle);

    MainWindow->setCentralWidget(centralwidget);

    retranslateUi(MainWindow);

    tabWidget->setCurrentIndex(0);

    QWidget::setTabOrder(user_idEdit, musicSpider_Button);
    QWidget::setTabOrder(musicSpider_Button, lyricSpider_Button);
    QWidget::setTabOrder(lyricSpider_Button, cloudLyric_Button);
}

void Ui_MainWindow::retranslateUi(QMainWindow *MainWindow)
{
    MainWindow->setWindowTitle(tr("MainWindow"));

    textBrowser->setHtml(emptyDocument());
    console_label->setText(tr("控制台输出："));
    groupBox_3->setTitle(tr("类型"));
    lyricSpider_Button->setText(tr("歌词"));
    musicSpider_Button->setText(tr("歌曲"));
    tabWidget->setTabText(tabWidget->indexOf(tab), tr("获取数据 "));

    console_label_2->setText(tr("词云输出："));
    groupBox->setTitle(tr("样式"));
    label_3->setText(tr("形状"));
    label_4->setText(tr("字体"));
    groupBox_2->setTitle(tr("词云"));
    cloudLyric_Button->setText(tr("歌词"));
    cloudArtist_Button->setText(tr("歌手"));
    groupBox_4->setTitle(tr("文件夹"));
    file_Button->setText(tr("打开输出文件夹"));
    fontfile_Button->setText(tr("字体"));
    shapefile_Button->setText(tr("形状"));
    tabWidget->setTabText(tabWidget->indexOf(tab_2), tr("词云"));

    music_table->horizontalHeaderItem(0)->setText(tr("歌曲id"));
    music_table->horizontalHeaderItem(1)->setText(tr("歌曲名"));
    music_table->horizontalHeaderItem(2)->setText(tr("歌手"));
    tableinf_Button->setText(tr("读取"));
    clear_Button->setText(tr("清除"));
    tabWidget->setTabText(tabWidget->indexOf(tab_3), tr("Music"));

    tableinf_Button_2->setText(tr("读取"));
    music_table_2->horizontalHeaderItem(0)->setText(tr("歌曲id"));
    music_table_2->horizontalHeaderItem(1)->setText(tr("歌词"));
    clear_Button_2->setText(tr("清除"));
    tabWidget->setTabText(tabWidget->indexOf(tab_4), tr("Lyric"));

    music_label->setText(fieldCaption("歌曲id："));
    lyric_Browser->setHtml(emptyDocument());
    search_lyric->setText(tr("搜索"));
    clear_Button_3->setText(tr("清除"));
    tabWidget->setTabText(tabWidget->indexOf(tab_5), tr("Search"));

    readme_browser->setHtml(helpDocument());
    tabWidget->setTabText(tabWidget->indexOf(tab_6), tr("使用说明"));

    user_label->setText(fieldCaption("用户uid："));

    // What each button does, shown while the pointer rests on it.
    min_Button->setToolTip(tr("最小化窗口"));
    close_Button->setToolTip(tr("关闭窗口"));
    meButton->setToolTip(tr("在浏览器中打开主页"));
    musicSpider_Button->setToolTip(tr("读取该用户听歌排行中的所有歌曲，存入数据库"));
    lyricSpider_Button->setToolTip(tr("为该用户已存的歌曲获取歌词（先点歌曲）"));
    cloudLyric_Button->setToolTip(tr("用该用户的歌词，按所选形状和字体生成词云"));
    cloudArtist_Button->setToolTip(tr("用该用户歌曲的歌手，按所选形状和字体生成词云"));
    file_Button->setToolTip(tr("在文件管理器中打开保存词云图片的文件夹"));
    shapefile_Button->setToolTip(tr("打开形状图片文件夹，放入图片即可添加形状"));
    fontfile_Button->setToolTip(tr("打开字体文件夹，放入字体即可添加字体"));
    tableinf_Button->setToolTip(tr("读取歌曲：未输入用户uid时读取全部，否则读取该用户的歌曲"));
    clear_Button->setToolTip(tr("清除当前表格"));
    tableinf_Button_2->setToolTip(tr("读取歌词：未输入用户uid时读取全部，否则读取该用户歌曲的歌词"));
    clear_Button_2->setToolTip(tr("清除当前表格"));
    search_lyric->setToolTip(tr("获取所输入歌曲id的歌词"));
    clear_Button_3->setToolTip(tr("清除歌曲id和歌词"));
}
