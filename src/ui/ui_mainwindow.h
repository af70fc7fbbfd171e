#pragma once

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QWidget;

// The thirteen style sheets of the window. Each is set unchanged on every
// widget of its family, so a family's widgets always look alike.
namespace styles {
extern const char GreyButtonStyle[];
extern const char CollectButtonStyle[];
extern const char CloudButtonStyle[];
extern const char MinimizeDotStyle[];
extern const char CloseDotStyle[];
extern const char GreyComboStyle[];
extern const char PanelStyle[];
extern const char HelpPanelStyle[];
extern const char CaptionStyle[];
extern const char FieldCaptionStyle[];
extern const char BorderlessStyle[];
extern const char GroupFontStyle[];
extern const char TabSizeStyle[];
} // namespace styles

// The window's widget tree: fixed geometry, fonts and style sheets, no layout
// managers, no connections. Every widget is a member under its object name.
class Ui_MainWindow {
public:
    QWidget *centralwidget;
    QLabel *background;
    QPushButton *min_Button;
    QPushButton *close_Button;
    QTabWidget *tabWidget;

    QWidget *tab;
    QTextBrowser *textBrowser;
    QLabel *console_label;
    QGroupBox *groupBox_3;
    QPushButton *lyricSpider_Button;
    QPushButton *musicSpider_Button;

    QWidget *tab_2;
    QLabel *cloud_label;
    QLabel *console_label_2;
    QGroupBox *groupBox;
    QComboBox *shapeBox;
    QComboBox *fontBox;
    QLabel *label_3;
    QLabel *label_4;
    QGroupBox *groupBox_2;
    QPushButton *cloudLyric_Button;
    QPushButton *cloudArtist_Button;
    QGroupBox *groupBox_4;
    QPushButton *file_Button;
    QPushButton *fontfile_Button;
    QPushButton *shapefile_Button;

    QWidget *tab_3;
    QTableWidget *music_table;
    QPushButton *tableinf_Button;
    QPushButton *clear_Button;

    QWidget *tab_4;
    QPushButton *tableinf_Button_2;
    QTableWidget *music_table_2;
    QPushButton *clear_Button_2;

    QWidget *tab_5;
    QLabel *label_2;
    QLabel *music_label;
    QLineEdit *music_idEdit;
    QTextBrowser *lyric_Browser;
    QPushButton *search_lyric;
    QPushButton *clear_Button_3;

    QWidget *tab_6;
    QTextBrowser *readme_browser;

    QLabel *me_label;
    QLabel *label;
    QLabel *user_label;
    QLineEdit *user_idEdit;
    QPushButton *meButton;

    void setupUi(QMainWindow *MainWindow);
    void retranslateUi(QMainWindow *MainWindow);
};

namespace Ui {
class MainWindow : public Ui_MainWindow {};
} // namespace Ui
