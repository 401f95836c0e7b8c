#pragma once
// The user options of the "preferences" store: log-file location, start-up logo, Qt's own
// file dialogs, HDF5 compression and the two analog compare tolerances. A help pane shows the
// description of the control under the mouse pointer. Values are written only on OK. The
// dialog deletes itself when closed (its help timer goes with it).

#include <functional>

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QTimer;

namespace orv::dialogs {

class PreferencesDlg : public QDialog {
    Q_OBJECT

public:
    explicit PreferencesDlg(QWidget* parent);

    // Tolerance rule: yellow above orange moves orange to yellow + 0.001, orange below yellow
    // moves yellow to orange - 0.001 (both within 0 to 15).
    void yellow_changed(double value);
    void orange_changed(double value);
    // Default: the default log-file path into the field; nothing is stored yet.
    void default_log();
    // OK: writes every value, syncs the store and closes.
    void accept() override;
    // The help pane shows the accessible description of the widget under the pointer.
    void poll_help();
    // For tests: what is under the pointer (default: the application's widget at the cursor).
    void set_pointer_probe(std::function<QWidget*()> probe) { probe_ = std::move(probe); }
    QTimer* help_timer() const { return help_timer_; }

    // The form, under the designer object names.
    QListWidget* listWidget = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QTextEdit* textEdit = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label = nullptr;
    QLineEdit* lineEditLogLocation = nullptr;
    QPushButton* ButDefaultLog = nullptr;
    QCheckBox* checkBox_qtdialogs = nullptr;
    QCheckBox* chBoxStartupLogo = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* comboHdf5Compres = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* label_5 = nullptr;
    QComboBox* comboHdf5Compres_2 = nullptr;
    QLabel* label_7 = nullptr;
    QLabel* label_9 = nullptr;
    QDoubleSpinBox* doubleSpinBox_yellow = nullptr;
    QLabel* label_8 = nullptr;
    QDoubleSpinBox* doubleSpinBox_orange = nullptr;
    QLabel* label_10 = nullptr;

private:
    void setup_ui();
    void fill();

    QTimer* help_timer_ = nullptr;
    std::function<QWidget*()> probe_;
    QPointer<QWidget> last_probed_;
};

} // namespace orv::dialogs
