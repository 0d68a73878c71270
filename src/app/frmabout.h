#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The About box: the program's name, version, what it does and how to reach the project.
class frmAbout : public QDialog {
    Q_OBJECT

public:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QFrame* Line1 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QFrame* Line2 = nullptr;
    QPushButton* cmdOK = nullptr;
};

// "Version " + major.minor.revision of the program version.
QString AboutVersionText();
// Shows the About box without waiting; a box that is already open is brought to the front.
void ShowAbout();
// The About box while it is open, else nullptr.
frmAbout* AboutBox();
