// The start-up benchmark's anchor: the least a Qt Widgets program does before its first picture,
// a 1280 x 800 window filled with one colour (the sign-in button's blue, so that both programs
// are watched for the same colour).

#include <QApplication>
#include <QPalette>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x21, 0x96, 0xF3));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
