#pragma once

// The window's controls that the console reads and writes, by their names in the window.
// The window fills these in; the handlers in this folder only use them.

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace pelmora {

class LinkIndicator;

struct ConsoleControls {
    // Connection row
    QLabel* 标签7 = nullptr;
    QComboBox* 串口号 = nullptr;
    QComboBox* 波特率 = nullptr;
    QLabel* 标签2 = nullptr;
    QComboBox* 设备ID = nullptr;
    LinkIndicator* 外形框1 = nullptr;
    QPushButton* 按钮1 = nullptr;

    // Load switching and input state
    QPushButton* 按钮2 = nullptr;
    QPushButton* 按钮3 = nullptr;
    QPushButton* ONOFF = nullptr;

    // Set-value area
    QGroupBox* 分组框2 = nullptr;
    QLabel* 标签1 = nullptr;
    QLineEdit* 设定值 = nullptr;
    QPushButton* 按钮4 = nullptr;
    QPushButton* 按钮5 = nullptr;
    QPushButton* 按钮6 = nullptr;
    QPushButton* 按钮8 = nullptr;
    QPushButton* 按钮9 = nullptr;
    QPushButton* 按钮10 = nullptr;
    QPushButton* 按钮16 = nullptr;
    QPushButton* 按钮17 = nullptr;
    QPushButton* 按钮18 = nullptr;
    QPushButton* 按钮15 = nullptr;
    QPushButton* 按钮14 = nullptr;
    QPushButton* 按钮7 = nullptr;

    // Mode radios
    QRadioButton* CC = nullptr;
    QRadioButton* CV = nullptr;
    QRadioButton* CW = nullptr;
    QRadioButton* CR = nullptr;

    // Readouts
    QGroupBox* 分组框3 = nullptr;
    QLineEdit* 编辑框1 = nullptr;
    QLineEdit* 编辑框2 = nullptr;
    QLineEdit* 编辑框3 = nullptr;
    QLineEdit* 编辑框4 = nullptr;
    QLineEdit* 编辑框5 = nullptr;
    QLineEdit* 编辑框6 = nullptr;
    QLineEdit* 编辑框7 = nullptr;
    QLineEdit* 编辑框8 = nullptr;
    QLineEdit* 编辑框9 = nullptr;

    // Logging row
    QCheckBox* 记录数据选择框 = nullptr;
    QLineEdit* 隔几秒 = nullptr;
    QLabel* 标签4 = nullptr;

    // Hidden: its text mirrors the assembler's rxText
    QLineEdit* 临时转换框 = nullptr;
};

}  // namespace pelmora
