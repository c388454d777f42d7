#include "../common/guitest.h"
#include "../common/sampledb.h"
#include "../common/testdata.h"

#include <calculator/browserdialog.h>
#include <calculator/calculatorwindow.h>
#include <calculator/databasedialog.h>
#include <core/billingrules.h>
#include <core/schema.h>
#include <fees/feequote.h>
#include <ratedb/ratedatabase.h>
#include <widgets/reportlist.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Kuaidi;
using namespace KuaidiTest;
using namespace Qt::StringLiterals;

class TestCalculatorWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CalculatorWindow> openWindow()
    {
        auto window = std::make_unique<CalculatorWindow>(m_path);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
        return window;
    }

    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    // Settings a run stopped half-way left behind must not decide the next.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }

    void init()
    {
        m_path = m_dir.filePath(u"kuaidishuju.db"_s);
        QFile::remove(m_path);
        QSettings().remove(u"calculator"_s); // where a first start opens
        QStringList beijing =
            rateRow(u"1"_s, u"北京"_s, u"10"_s, u"5"_s, u"1"_s, u"2"_s, u"3"_s, u"  张三 "_s, u"次日"_s);
        beijing[priceSetColumnIndex(2, FieldFirstWeight)] = u"1"_s;
        beijing[priceSetColumnIndex(2, FieldAdditionalWeight)] = u"0.5"_s;
        beijing[priceSetColumnIndex(2, FieldOtherFee)] = u"2"_s;
        createRateTemplate(m_path, u"圆通快递"_s,
                           {beijing, rateRow(u"2"_s, u"上海"_s, u"12"_s, u"6"_s),
                            rateRow(u"3"_s, u"北京郊区"_s, u"12"_s, u"5"_s)});
        createRateTemplate(m_path, u"中通快递"_s, {rateRow(u"1"_s, u"北京"_s, u"8"_s, u"4"_s)});
    }

    void startUp_windowAndNamedControls()
    {
        QFile::remove(m_path);
        auto window = openWindow();
        QVERIFY(QFile::exists(m_path)); // created empty on first start
        // The caption, then the database in use.
        QCOMPARE(window->windowTitle(), u"Vantor快递费用计算器2.2 — %1"_s.arg(QFileInfo(m_path).fileName()));
        // At least its own size where the screen allows, inside the screen
        // where not, and large enough for the pages without scroll bars of
        // its own, the results showing every column.
        QVERIFY(window->height() >= 682 && window->width() >= 825);
        QVERIFY(window->screen()->availableGeometry().contains(window->geometry()));
        auto *scroll = qobject_cast<QScrollArea *>(window->centralWidget());
        QVERIFY(scroll);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        auto *results = child<ReportList>(window.get(), u"超级列表框6"_s);
        QVERIFY2(
            results->header()->length() <= results->viewport()->width(),
            qPrintable(u"%1 of %2"_s.arg(results->viewport()->width()).arg(results->header()->length())));

        const QList<std::pair<QString, QString>> buttons{{u"按钮17"_s, u"计算"_s},
                                                         {u"按钮4"_s, u"复制"_s},
                                                         {u"按钮19"_s, u"淘宝网店快递模板快速编辑器"_s},
                                                         {u"按钮1"_s, u"1.选择excel文档"_s},
                                                         {u"按钮2"_s, u"2.确定读取，并智能匹配"_s},
                                                         {u"按钮3"_s, u"4.预览效果"_s},
                                                         {u"按钮9"_s, u"5.确定保存"_s},
                                                         {u"按钮5"_s, u"修改"_s},
                                                         {u"按钮6"_s, u"增加"_s},
                                                         {u"按钮7"_s, u"删除"_s},
                                                         {u"按钮14"_s, u"修改当前"_s},
                                                         {u"按钮10"_s, u"全部修改"_s},
                                                         {u"按钮8"_s, u"确定修改"_s},
                                                         {u"按钮16"_s, u"修改当前"_s},
                                                         {u"按钮11"_s, u"全部修改"_s}};
        for (const auto &[name, caption] : buttons) {
            auto *b = child<QPushButton>(window.get(), name);
            QVERIFY2(b, qPrintable(name));
            QCOMPARE(b->text(), caption);
        }
        for (const QString &name : {u"编辑框_货物重量"_s,
                                    u"编辑框_货物体积"_s,
                                    u"编辑框_目的地"_s,
                                    u"编辑框_为模板命名"_s,
                                    u"编辑框_新建模板手续费1"_s,
                                    u"编辑框_新建模板手续费2"_s,
                                    u"编辑框_新建模板其他手续费"_s,
                                    u"编辑框_新建模板联系方式"_s,
                                    u"编辑框_市区"_s,
                                    u"编辑框_首重价格"_s,
                                    u"编辑框_续重价格"_s,
                                    u"编辑框_手续费1"_s,
                                    u"编辑框_手续费2"_s,
                                    u"编辑框_其他手续费"_s,
                                    u"编辑框_到达时间"_s,
                                    u"编辑框15"_s,
                                    u"编辑框19"_s,
                                    u"编辑框14"_s,
                                    u"编辑框_联系方式"_s,
                                    u"编辑框_ID"_s})
            QVERIFY2(child<QLineEdit>(window.get(), name), qPrintable(name));
        for (const QString &name : {u"组合框1"_s, u"组合框2"_s, u"组合框3"_s, u"组合框4"_s})
            QVERIFY2(child<QComboBox>(window.get(), name), qPrintable(name));
        for (const QString &name : {u"超级列表框1"_s, u"超级列表框4"_s, u"超级列表框5"_s, u"超级列表框6"_s,
                                    u"超级列表框1_公司模板"_s})
            QVERIFY2(child<ReportList>(window.get(), name), qPrintable(name));

        auto *pages = child<QTabWidget>(window.get(), u"选择夹1"_s);
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->tabText(0), u"快递费用查询和计算"_s);
        QCOMPARE(pages->tabText(2), u"修改快递公司运费模板"_s);
        QCOMPARE(child<QComboBox>(window.get(), u"组合框4"_s)->currentText(), u"原参数价格"_s);
        QCOMPARE(child<ReportList>(window.get(), u"超级列表框5"_s)->columnCount(), 43);
        QCOMPARE(child<ReportList>(window.get(), u"超级列表框6"_s)->table()->columns(), FeeQuote::titles());
        QVERIFY(child<QPlainTextEdit>(window.get(), u"编辑框4"_s)->toPlainText().startsWith(u"提示："_s));
        QVERIFY(!child<ReportList>(window.get(), u"超级列表框4"_s)->isVisible());

        // Nothing in a fresh database: computing gives nothing.
        QCOMPARE(child<QComboBox>(window.get(), u"组合框3"_s)->count(), 0);
        QTest::keyClicks(child<QLineEdit>(window.get(), u"编辑框_货物重量"_s), u"3"_s);
        QTest::mouseClick(child<QPushButton>(window.get(), u"按钮17"_s), Qt::LeftButton);
        QCOMPARE(child<ReportList>(window.get(), u"超级列表框6"_s)->rowCount(), 0);
    }

    void feeQuery_typeComputeExplainCopy()
    {
        MessageRecorder messages;
        auto window = openWindow();
        auto *destination = child<QLineEdit>(window.get(), u"编辑框_目的地"_s);
        auto *weight = child<QLineEdit>(window.get(), u"编辑框_货物重量"_s);
        auto *matched = child<ReportList>(window.get(), u"超级列表框5"_s);
        auto *results = child<ReportList>(window.get(), u"超级列表框6"_s);
        auto *breakdown = child<QPlainTextEdit>(window.get(), u"编辑框4"_s);

        typeText(destination, u"北京"_s);
        QCOMPARE(columnTexts(matched, ColumnRegion), (QStringList{u"北京"_s, u"北京郊区"_s, u"北京"_s}));
        QCOMPARE(columnTexts(matched, 41), (QStringList{u"圆通快递"_s, u"圆通快递"_s, u"中通快递"_s}));
        QCOMPARE(matched->header()->visualIndex(41), 0);         // the courier shown first
        QCOMPARE(matched->cell(0, ColumnContact), u"  张三 "_s); // as stored

        QTest::keyClicks(weight, u"10"_s);
        child<QComboBox>(window.get(), u"组合框4"_s)->setCurrentIndex(2); // 二星客户
        QTest::mouseClick(child<QPushButton>(window.get(), u"按钮17"_s), Qt::LeftButton);
        QCOMPARE(results->rowCount(), 3);
        // Up to 20 kg the band surcharge is shown, greyed, as not charged.
        QCOMPARE(results->table()->rowCells(0),
                 (QStringList{u"圆通快递"_s, u"北京"_s, u"63.5"_s, u"11"_s, u"5.5"_s, u"1（未计）"_s, u"3"_s,
                              u"  张三 "_s, u"次日"_s, u"10"_s, u"地区"_s}));
        QVERIFY(results->table()->isGreyed(0, FeeQuote::BandSurchargeColumn));
        QVERIFY(!results->table()->isGreyed(0, 2));
        QCOMPARE(columnTexts(results, 2), (QStringList{u"63.5"_s, u"60"_s, u"47"_s}));
        QVERIFY(results->table()->isHighlighted(2));
        QVERIFY(!results->table()->isHighlighted(0));

        // Weight changed to 25 after computing: the 20–30 kg wording with the
        // figures of the last computation.
        weight->setText(u"25"_s);
        rightClickRow(results, 0);
        FeeQuote computed = FeeQuote::fromCells(results->table()->rowCells(0));
        computed.bandSurcharge = u"1"_s;
        const QString expected = FeeBreakdownText(computed, u"25"_s, 25).replace("\r\n"_L1, "\n"_L1);
        QCOMPARE(breakdown->toPlainText(), expected);
        QVERIFY(expected.contains(u"20-30KG 每KG增加1元"_s));

        QTest::mouseClick(child<QPushButton>(window.get(), u"按钮4"_s), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QCOMPARE(messages.texts(), QStringList{u"已经复制到剪切板，ctrl+v 复制到需要的地方即可"_s});

        // A new computation puts the tip back: no stale breakdown to copy.
        QTest::mouseClick(child<QPushButton>(window.get(), u"按钮17"_s), Qt::LeftButton);
        QVERIFY(breakdown->toPlainText().startsWith(u"提示："_s));

        // A new destination rebuilds the matches and, with a weight typed,
        // the results at once; an emptied destination clears them.
        destination->clear();
        QCOMPARE(results->rowCount(), 0);
        typeText(destination, u"上"_s);
        QCOMPARE(matched->rowCount(), 1);
        QCOMPARE(columnTexts(results, 1), QStringList{u"上海"_s});
        QTest::mouseClick(child<QPushButton>(window.get(), u"按钮17"_s), Qt::LeftButton);
        QCOMPARE(columnTexts(results, 1), QStringList{u"上海"_s});

        // Quotes in a destination are just text: nothing contains it, and it
        // reads as an address in 北京, whose province rows are listed.
        destination->setText(u"北京' OR '1'='1"_s);
        QCOMPARE(columnTexts(matched, ColumnRegion), (QStringList{u"北京"_s, u"北京"_s}));
        QCOMPARE(columnTexts(matched, 42), (QStringList{u"省份"_s, u"省份"_s}));
        // Its clear button, shown while there is text, empties it.
        auto *clear = destination->findChild<QAction *>(u"clearButton"_s);
        QVERIFY(clear && clear->isVisible());
        clear->trigger();
        QVERIFY(destination->text().isEmpty() && !clear->isVisible());
        QCOMPARE(matched->rowCount(), 4); // empty matches everything
    }

    void feeQuery_badWeightAndHeavyParcel()
    {
        MessageRecorder messages;
        auto window = openWindow();
        child<QLineEdit>(window.get(), u"编辑框_目的地"_s)->setText(u"北京"_s);
        auto *weight = child<QLineEdit>(window.get(), u"编辑框_货物重量"_s);
        auto *results = child<ReportList>(window.get(), u"超级列表框6"_s);
        auto *compute = child<QPushButton>(window.get(), u"按钮17"_s);

        weight->setText(u"3"_s);
        QTest::mouseClick(compute, Qt::LeftButton);
        QCOMPARE(results->rowCount(), 3);

        weight->setText(u"三公斤"_s);
        QTest::mouseClick(compute, Qt::LeftButton);
        QCOMPARE(results->rowCount(), 0);
        QCOMPARE(messages.messages.size(), 1);
        QVERIFY(messages.texts().first().contains(u"请输入正确的货物重量"_s));

        // Too heavy for every courier: each named, none a fee.
        weight->setText(u"60"_s);
        QTest::mouseClick(compute, Qt::LeftButton);
        QCOMPARE(results->rowCount(), 3);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(results->cell(row, 2), u"超过最大重量"_s);
        QCOMPARE(messages.messages.size(), 1);
        QCOMPARE(child<QLabel>(window.get(), u"标签_状态"_s)->text(),
                 u"没有快递能为这个重量报价（3 条超过最大重量）"_s);

        // A volume must be a number; templates without a divisor do not
        // bill it.
        weight->setText(u"3"_s);
        auto *volume = child<QLineEdit>(window.get(), u"编辑框_货物体积"_s);
        volume->setText(u"很大"_s);
        QTest::mouseClick(compute, Qt::LeftButton);
        QCOMPARE(results->rowCount(), 0);
        QCOMPARE(messages.messages.size(), 2);
        QVERIFY(messages.texts().last().contains(u"请输入正确的货物体积"_s));
        volume->setText(u"0.5"_s);
        QTest::mouseClick(compute, Qt::LeftButton);
        QCOMPARE(columnTexts(results, 2), (QStringList{u"23"_s, u"25"_s, u"19"_s}));

        // The sides in centimetres fill the volume; a volume typed by hand
        // clears them.
        auto *sides = child<QLineEdit>(window.get(), u"编辑框_货物尺寸"_s);
        QCOMPARE(sides->accessibleName(), u"长×宽×高（厘米）"_s);
        QTest::keyClicks(sides, u"30×20×10"_s);
        QCOMPARE(volume->text(), u"0.006"_s);
        QTest::keyClick(sides, Qt::Key_Backspace);
        QCOMPARE(volume->text(), u"0.0006"_s);
        sides->selectAll();
        QTest::keyClicks(sides, u"30×20"_s);
        QCOMPARE(volume->text(), QString());
        QTest::keyClicks(volume, u"0.2"_s);
        QCOMPARE(sides->text(), QString());
    }

    // A region a courier does not serve is listed greyed as 未报价, never the
    // cheapest; a courier with only a province row is found through it; a
    // discount that leaves nothing to pay is named in the status line.
    void feeQuery_unpricedFallbackAndDiscounts()
    {
        QStringList discounted = rateRow(u"1"_s, u"江苏"_s, u"2"_s, u"1"_s);
        discounted[priceSetColumnIndex(5, FieldFirstWeight)] = u"-7"_s;
        createRateTemplate(m_path, u"韵达快递"_s,
                           {rateRow(u"1"_s, u"西藏"_s, u"不发"_s, QString()), discounted});
        MessageRecorder messages;
        auto window = openWindow();
        auto *matched = child<ReportList>(window.get(), u"超级列表框5"_s);
        auto *results = child<ReportList>(window.get(), u"超级列表框6"_s);
        child<QLineEdit>(window.get(), u"编辑框_货物重量"_s)->setText(u"2.5"_s);

        child<QLineEdit>(window.get(), u"编辑框_目的地"_s)->setText(u"西藏"_s);
        child<QComboBox>(window.get(), u"组合框4"_s)->setCurrentIndex(5);
        QTest::mouseClick(child<QPushButton>(window.get(), u"按钮17"_s), Qt::LeftButton);
        QCOMPARE(results->rowCount(), 1);
        QCOMPARE(results->cell(0, 2), u"未报价"_s);
        QVERIFY(results->table()->isGreyed(0, 0));
        QVERIFY(!results->table()->isHighlighted(0));
        rightClickRow(results, 0);
        QVERIFY(child<QPlainTextEdit>(window.get(), u"编辑框4"_s)
                    ->toPlainText()
                    .contains(u"没有这个地区的报价"_s));

        child<QLineEdit>(window.get(), u"编辑框_目的地"_s)->setText(u"江苏省南京市鼓楼区"_s);
        QCOMPARE(columnTexts(matched, ColumnRegion), QStringList{u"江苏"_s});
        QCOMPARE(columnTexts(matched, 42), QStringList{u"省份"_s});
        QTest::mouseClick(child<QPushButton>(window.get(), u"按钮17"_s), Qt::LeftButton);
        QCOMPARE(results->cell(0, 2), u"-0.5"_s); // 2 − 7 + 1 × 1.5 + 3
        QCOMPARE(results->cell(0, 10), u"省份"_s);
        QVERIFY(!results->table()->isHighlighted(0));
        QVERIFY(child<QLabel>(window.get(), u"标签_状态"_s)->text().contains(u"“韵达快递”的报价不大于 0"_s));
        QVERIFY(messages.messages.isEmpty());
    }

    // The volume box feeds the billed weight of templates that bill volume.
    void feeQuery_volumeBilledByTemplateRules()
    {
        BillingRules rules;
        rules.volumeDivisor = 6000;
        rules.rounding = BillingRules::Rounding::Kilogram;
        QVERIFY(RateDatabase(m_path).setBillingRules(u"中通快递"_s, rules));
        MessageRecorder messages;
        auto window = openWindow();
        auto *results = child<ReportList>(window.get(), u"超级列表框6"_s);
        child<QLineEdit>(window.get(), u"编辑框_目的地"_s)->setText(u"北京"_s);
        child<QLineEdit>(window.get(), u"编辑框_货物重量"_s)->setText(u"2.2"_s);
        child<QLineEdit>(window.get(), u"编辑框_货物体积"_s)->setText(u"0.03"_s);
        QTest::mouseClick(child<QPushButton>(window.get(), u"按钮17"_s), Qt::LeftButton);
        QCOMPARE(columnTexts(results, 9), (QStringList{u"2.2"_s, u"2.2"_s, u"5"_s}));
        QCOMPARE(results->cell(2, 2), u"27"_s); // 8 + 4 × 4 + 3
        rightClickRow(results, 2);
        QVERIFY(child<QPlainTextEdit>(window.get(), u"编辑框4"_s)
                    ->toPlainText()
                    .contains(u"货物重量为：2.2KG\n\n计费重量为：5KG（体积重）"_s));
    }

    void templateLists_followPageChanges()
    {
        auto window = openWindow();
        auto *templates = child<QComboBox>(window.get(), u"组合框3"_s);
        auto *couriers = child<ReportList>(window.get(), u"超级列表框4"_s);
        QCOMPARE(columnTexts(couriers, 0), (QStringList{u"圆通快递"_s, u"中通快递"_s}));
        QCOMPARE(templates->count(), 2);
        QCOMPARE(templates->itemData(1).toInt(), 2);

        createRateTemplate(m_path, u"韵达快递"_s, {rateRow(u"1"_s, u"北京"_s, u"9"_s, u"4"_s)});
        QCOMPARE(templates->count(), 2);
        auto *pages = child<QTabWidget>(window.get(), u"选择夹1"_s);
        pages->setCurrentIndex(2);
        QCOMPARE(templates->count(), 3);
        QCOMPARE(templates->currentIndex(), -1); // refreshing chooses nothing
        pages->setCurrentIndex(0);
        QCOMPARE(columnTexts(couriers, 0).last(), u"韵达快递"_s);
        child<QLineEdit>(window.get(), u"编辑框_目的地"_s)->setText(u"北京"_s);
        QCOMPARE(child<ReportList>(window.get(), u"超级列表框5"_s)->rowCount(), 4);
    }

    void maintenance_chooseTemplateListsTrimmedRowsAndSorts()
    {
        MessageRecorder messages;
        auto window = openWindow();
        child<QTabWidget>(window.get(), u"选择夹1"_s)->setCurrentIndex(2);
        auto *templates = child<QComboBox>(window.get(), u"组合框3"_s);
        auto *rows = child<ReportList>(window.get(), u"超级列表框1_公司模板"_s);

        templates->setCurrentIndex(0);
        QCOMPARE(messages.texts(), QStringList{u"成功！"_s});
        QCOMPARE(rows->table()->columns(), RateColumns());
        QCOMPARE(columnTexts(rows, ColumnRegion), (QStringList{u"北京"_s, u"上海"_s, u"北京郊区"_s}));
        QCOMPARE(rows->cell(0, ColumnContact), u"张三"_s); // trimmed here
        QCOMPARE(child<QGroupBox>(window.get(), u"分组框2"_s)->title(), u"圆通快递"_s);
        QCOMPARE(child<QLineEdit>(window.get(), u"编辑框14"_s)->text(), u"圆通快递"_s);

        rightClickRow(rows, 2);
        QCOMPARE(child<QLineEdit>(window.get(), u"编辑框_ID"_s)->text(), u"3"_s);
        QCOMPARE(child<QLineEdit>(window.get(), u"编辑框_市区"_s)->text(), u"北京郊区"_s);
        QCOMPARE(child<QLineEdit>(window.get(), u"编辑框_首重价格"_s)->text(), u"12"_s);
        QCOMPARE(child<QLineEdit>(window.get(), u"编辑框_到达时间"_s)->text(), QString());

        clickHeader(rows, ColumnFirstWeight); // 10, 12, 12: equal keys come out reversed
        QCOMPARE(columnTexts(rows, ColumnId), (QStringList{u"1"_s, u"3"_s, u"2"_s}));
        QCOMPARE(rows->currentRow(), 1); // the selected row moved with the sort
        clickHeader(rows, ColumnFirstWeight);
        QCOMPARE(columnTexts(rows, ColumnId), (QStringList{u"1"_s, u"2"_s, u"3"_s}));

        // Choosing a level shows the selected row's amounts; choosing a row
        // fills only the row editor.
        rightClickRow(rows, 0);
        child<QComboBox>(window.get(), u"组合框2"_s)->setCurrentIndex(2);
        QCOMPARE(child<QLineEdit>(window.get(), u"编辑框15"_s)->text(), u"1"_s);
        QCOMPARE(child<QLineEdit>(window.get(), u"编辑框16"_s)->text(), u"0.5"_s);
        child<QComboBox>(window.get(), u"组合框2"_s)->setCurrentIndex(0);
        QCOMPARE(child<QLineEdit>(window.get(), u"编辑框15"_s)->text(), u"0"_s);
        QVERIFY(!child<QLineEdit>(window.get(), u"编辑框15"_s)->isEnabled());
    }

    void maintenance_emptyTemplate_noRowsAndNoSort()
    {
        createRateTemplate(m_path, u"空模板"_s, {});
        MessageRecorder messages;
        auto window = openWindow();
        auto *templates = child<QComboBox>(window.get(), u"组合框3"_s);
        auto *rows = child<ReportList>(window.get(), u"超级列表框1_公司模板"_s);
        templates->setCurrentIndex(2);
        QCOMPARE(messages.texts(), QStringList{u"成功！"_s});
        QCOMPARE(rows->columnCount(), 41);
        QCOMPARE(rows->rowCount(), 0);
        clickHeader(rows, 1);
        QCOMPARE(rows->rowCount(), 0);
    }

    void startUp_fileThatIsNoDatabase_isNamedAndKept()
    {
        QFile::remove(m_path);
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("地区,首重价格\n");
        f.close();
        MessageRecorder messages;
        auto window = openWindow();
        QTRY_COMPARE(messages.messages.size(), 1);
        QVERIFY(messages.texts().first().contains(m_path));
        QCOMPARE(child<ReportList>(window.get(), u"超级列表框4"_s)->rowCount(), 0);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), "地区,首重价格\n"_ba);
    }

    // 设置 → 导入 Access 数据库…: each rate table becomes a template of its
    // name, the seller choosing whether taken names are replaced; every
    // table's outcome is told. A workbook takes the same path as a database.
    void importAccess_tablesBecomeTemplates()
    {
        auto window = openWindow();
        QVERIFY(window->findChild<QAction *>(u"importAccessAction"_s));
        const QString book = testData(u"sheets/运费表.xlsx"_s);
        {
            MessageRecorder messages;
            window->importAccessDatabase(book);
            QCOMPARE(messages.messages.size(), 1);
            QCOMPARE(messages.texts().first().section(u'\n', 0, 2),
                     u"已导入“运费”：4 行\n已导入“模板”：3 行\n已导入“空表”：0 行"_s);
            QVERIFY(messages.texts().first().contains(u"跳过“杂项”"_s));
        }
        QVERIFY(RateDatabase(m_path).templateNames().contains(u"运费"_s));
        QCOMPARE(child<ReportList>(window.get(), u"超级列表框4"_s)->rowCount(), 5);
        {
            MessageRecorder messages(false); // keep the templates there are
            window->importAccessDatabase(book);
            QCOMPARE(messages.messages.size(), 2);
            QVERIFY(messages.messages.first().question);
            QVERIFY(messages.texts().first().contains(u"运费、模板、空表"_s));
            QVERIFY(messages.texts().last().contains(u"未导入“运费”：已有名为“运费”的快递模板"_s));
        }
        {
            MessageRecorder messages(true);
            window->importAccessDatabase(book);
            QVERIFY(messages.texts().last().startsWith(u"已导入“运费”：4 行"_s));
        }
        MessageRecorder messages;
        window->importAccessDatabase(m_dir.filePath(u"无.mdb"_s));
        QCOMPARE(messages.heads(), QStringList{u"无法读取该文件：文件不存在"_s});
    }

    // 设置 → 数据库…: a location that cannot be used keeps the dialog open
    // with the reason; a usable one is tried first, then used and kept.
    void database_switchedThroughTheDialog()
    {
        auto window = openWindow();
        QVERIFY(window->findChild<QAction *>(u"databaseAction"_s));
        MessageRecorder messages;
        DatabaseDialog dialog(m_path);
        child<QLineEdit>(&dialog, u"databaseLocation"_s)->setText(u"postgresql://kuaidi:secret@host/db"_s);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(messages.texts().last().contains(u"密码"_s));
        child<QLineEdit>(&dialog, u"databaseLocation"_s)->setText(m_dir.filePath(u"nowhere/x.db"_s));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(messages.texts().last().contains(u"nowhere"_s));

        const QString other = m_dir.filePath(u"other.db"_s);
        createRateTemplate(other, u"韵达"_s, {rateRow(u"1"_s, u"北京"_s, u"6"_s, u"3"_s)});
        child<QLineEdit>(&dialog, u"databaseLocation"_s)->setText(other);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        window->useDatabase(dialog.location());
        QVERIFY(window->windowTitle().endsWith(u" — other.db"_s));
        QCOMPARE(child<ReportList>(window.get(), u"超级列表框4"_s)->rowCount(), 1);
        QCOMPARE(QSettings().value(DatabaseKey).toString(), other);
        QSettings().remove(DatabaseKey);
    }

    // 设置 → 模板编辑器的浏览器…: a program that is not there keeps the
    // dialog open with the reason; the choice is kept for the editor.
    void browserChoice_savedThroughTheDialog()
    {
        auto window = openWindow();
        const QList<PageBackend> built = builtPageBackends();
        QCOMPARE(window->findChild<QAction *>(u"browserAction"_s) != nullptr,
                 built.contains(PageBackend::OwnBrowser));
        if (!built.contains(PageBackend::OwnBrowser))
            QSKIP("this build's editor has only its embedded browser");
        MessageRecorder messages;
        BrowserDialog dialog;
        auto *program = child<QLineEdit>(&dialog, u"browserProgram"_s);
        const QString missing = m_dir.filePath(u"没有安装/chrome"_s);
        program->setText(missing);
        QCOMPARE(child<QLabel>(&dialog, u"browserFound"_s)->text(), u"这个浏览器程序不存在或不能运行"_s);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(messages.texts().last(),
                 u"浏览器程序不存在或不能运行：%1"_s.arg(QDir::toNativeSeparators(missing)));
        QVERIFY(savedBrowserChoice().program.isEmpty());

        const QString edge = m_dir.filePath(u"msedge"_s);
        QFile file(edge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        file.setPermissions(file.permissions() | QFile::ExeOwner);
        program->setText(edge);
        QCOMPARE(child<QLabel>(&dialog, u"browserFound"_s)->text(),
                 u"将使用：Microsoft Edge（%1）"_s.arg(QDir::toNativeSeparators(edge)));
        const bool both = built.contains(PageBackend::Embedded);
        if (both) {
            // The embedded browser until the seller chooses otherwise.
            QVERIFY(child<QRadioButton>(&dialog, u"browserEmbedded"_s)->isChecked());
            child<QRadioButton>(&dialog, u"browserOwn"_s)->setChecked(true);
        }
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(savedBrowserChoice().program, edge);
        QCOMPARE(savedBrowserChoice().backend, PageBackend::OwnBrowser);
        saveBrowserChoice({built.first(), QString()});
    }

    // The editor runs as a program of its own: one at a time, told to come
    // forward when asked again, and ended with the calculator. A script
    // stands in for it here.
    void editorButton_startsOneEditorProgram()
    {
        const QString script = m_dir.filePath(u"editor.sh"_s);
        const QString log = m_dir.filePath(u"editor.log"_s);
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho \"$@\" > '" + log.toUtf8() + "'\nexec cat >> '" + log.toUtf8() + "'\n");
        file.close();
        file.setPermissions(file.permissions() | QFile::ExeOwner);

        auto window = openWindow();
        window->setEditorProgram(script);
        auto *open = child<QPushButton>(window.get(), u"按钮19"_s);
        QTest::mouseClick(open, Qt::LeftButton);
        QPointer<QProcess> editor = window->editorProcess();
        QVERIFY(editor);
        QTRY_COMPARE(editor->state(), QProcess::Running);
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(window->editorProcess(), editor.data());
        window.reset();
        QVERIFY(!editor);
        QFile written(log);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), "--db " + m_path.toUtf8() + " --attached\nraise\n");
    }

    // A build without the browser engine has no editor: the button says
    // why, and starts nothing.
    void editorButton_buildWithoutEditor_saysWhy()
    {
        if (!CalculatorWindow::builtEditorProgram().isEmpty())
            QSKIP("this build has the editor");
        MessageRecorder messages;
        auto window = openWindow();
        QTest::mouseClick(child<QPushButton>(window.get(), u"按钮19"_s), Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{CalculatorWindow::noEditorMessage()});
        QVERIFY(messages.texts().first().contains(u"浏览器引擎"_s));
        QVERIFY(!window->editorProcess());
    }

    void editorButton_missingProgram_saysSo()
    {
        MessageRecorder messages;
        auto window = openWindow();
        window->setEditorProgram(m_dir.filePath(u"没有这个程序"_s));
        QTest::mouseClick(child<QPushButton>(window.get(), u"按钮19"_s), Qt::LeftButton);
        QCOMPARE(messages.messages.size(), 1);
        QVERIFY(messages.texts().first().startsWith(u"无法启动淘宝网店快递模板快速编辑器"_s));
        QVERIFY(!window->editorProcess());
    }
    // A row changed on page 3, or by another program, is priced as it is now
    // on page 1: by 计算, by a new weight and by the breakdown alike.
    void feeQuery_pricesRowsAsTheyAreNow()
    {
        MessageRecorder messages;
        auto window = openWindow();
        auto *pages = child<QTabWidget>(window.get(), u"选择夹1"_s);
        auto *results = child<ReportList>(window.get(), u"超级列表框6"_s);
        const auto editFirstWeight = [&](const QString &price) {
            pages->setCurrentIndex(2);
            child<QComboBox>(window.get(), u"组合框3"_s)->setCurrentIndex(0);             // 圆通快递
            rightClickRow(child<ReportList>(window.get(), u"超级列表框1_公司模板"_s), 0); // 北京
            child<QLineEdit>(window.get(), u"编辑框_首重价格"_s)->setText(price);
            QTest::mouseClick(child<QPushButton>(window.get(), u"按钮5"_s), Qt::LeftButton);
            pages->setCurrentIndex(0);
        };
        QTest::keyClicks(child<QLineEdit>(window.get(), u"编辑框_货物重量"_s), u"1"_s);
        typeText(child<QLineEdit>(window.get(), u"编辑框_目的地"_s), u"北京"_s);
        QCOMPARE(columnTexts(results, 2), (QStringList{u"13"_s, u"15"_s, u"11"_s}));

        editFirstWeight(u"9"_s);
        QTest::mouseClick(child<QPushButton>(window.get(), u"按钮17"_s), Qt::LeftButton);
        QCOMPARE(columnTexts(results, 2), (QStringList{u"12"_s, u"15"_s, u"11"_s}));

        editFirstWeight(u"8"_s);
        rightClickRow(results, 0);
        QVERIFY(
            child<QPlainTextEdit>(window.get(), u"编辑框4"_s)->toPlainText().contains(u"总费用为：11元"_s));
        QCOMPARE(results->cell(0, 2), u"11"_s);

        RateDatabase other(m_path);
        QVERIFY(other.replaceTemplate(u"中通快递"_s, RateColumns(),
                                      {rateRow(u"1"_s, u"北京"_s, u"5"_s, u"1"_s)}));
        child<QLineEdit>(window.get(), u"编辑框_货物重量"_s)->setText(u"2"_s);
        QCOMPARE(columnTexts(results, 2), (QStringList{u"16"_s, u"20"_s, u"9"_s}));
    }

    void feeQuery_byKeyboard()
    {
        MessageRecorder messages;
        auto window = openWindow();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *weight = child<QLineEdit>(window.get(), u"编辑框_货物重量"_s);
        auto *destination = child<QLineEdit>(window.get(), u"编辑框_目的地"_s);
        auto *results = child<ReportList>(window.get(), u"超级列表框6"_s);
        auto *breakdown = child<QPlainTextEdit>(window.get(), u"编辑框4"_s);
        QCOMPARE(QApplication::focusWidget(), weight);
        QTest::keyClicks(weight, u"2"_s);
        QTest::keyClick(weight, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), destination);
        typeText(destination, u"北京"_s);
        QCOMPARE(results->rowCount(), 3); // computed as typed
        results->table()->clearRows();
        QTest::keyClick(destination, Qt::Key_Return);
        QCOMPARE(results->rowCount(), 3);

        // Arrow keys and the menu key explain the current row.
        results->setFocus();
        results->setCurrentRow(0);
        QTest::keyClick(results, Qt::Key_Down);
        QVERIFY(breakdown->toPlainText().contains(results->cell(1, 0)));
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                  results->mapToGlobal(QPoint(1, 1)));
        breakdown->clear();
        QApplication::sendEvent(results->viewport(), &menuKey);
        QVERIFY(!breakdown->toPlainText().isEmpty());

        // Ctrl+A, Ctrl+C: every row under the titles, tab-separated.
        QTest::keyClick(results, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(results, Qt::Key_C, Qt::ControlModifier);
        const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.first(), FeeQuote::titles().join(u'\t'));

        // Successes to the status line when the seller chose so.
        messages.clear();
        QAction *quiet = window->findChild<QAction *>(u"quietSuccess"_s);
        QVERIFY(quiet);
        quiet->setChecked(true);
        QTest::mouseClick(child<QPushButton>(window.get(), u"按钮4"_s), Qt::LeftButton);
        QVERIFY(messages.texts().isEmpty());
        QVERIFY(window->statusBar()->currentMessage().startsWith(u"已经复制到剪切板"_s));
        quiet->setChecked(false);
    }

    void successBox_offersOnceASessionToStayQuiet()
    {
        QSettings().remove(Messages::QuietSuccessKey);
        QList<bool> offered;
        bool tick = false;
        Messages::setHandler([&](Messages::Message &m) {
            offered << m.offersQuiet;
            m.quietChosen = tick;
            return true;
        });
        const auto copy = [](CalculatorWindow *window) {
            QTest::mouseClick(child<QPushButton>(window, u"按钮4"_s), Qt::LeftButton);
        };
        {
            auto window = openWindow();
            copy(window.get());
            copy(window.get());
            QCOMPARE(offered, (QList<bool>{true, false})); // declined: not asked again
        }
        // A new session asks again; ticked, the setting and its menu item follow.
        offered.clear();
        tick = true;
        auto window = openWindow();
        copy(window.get());
        copy(window.get());
        QCOMPARE(offered, QList<bool>{true});
        QVERIFY(QSettings().value(Messages::QuietSuccessKey).toBool());
        QVERIFY(window->statusBar()->currentMessage().startsWith(u"已经复制到剪切板"_s));
        auto *settings = child<QMenu>(window.get(), u"settingsMenu"_s);
        QMetaObject::invokeMethod(settings, "aboutToShow");
        QVERIFY(window->findChild<QAction *>(u"quietSuccess"_s)->isChecked());
        Messages::setHandler({});
        QSettings().remove(Messages::QuietSuccessKey);
    }

    void menus_reachedByAltKeys()
    {
        auto window = openWindow();
        const QList<QAction *> menus = window->menuBar()->actions();
        QVERIFY(!menus.isEmpty());
        for (const QAction *menu : menus) {
            QVERIFY2(menu->text().contains(u'&'), qPrintable(menu->text()));
            for (const QAction *item : menu->menu()->actions())
                QVERIFY2(item->isSeparator() || item->text().contains(u'&'), qPrintable(item->text()));
        }
        QCOMPARE(menus.first()->text(), u"设置(&S)"_s);
    }

    // Every help link and menu item opens its section of the help page; with
    // no browser to open it, the seller is told where the page is.
    void help_opensItsSectionOrSaysWhere()
    {
        MessageRecorder messages;
        QList<QUrl> opened;
        bool browser = true;
        Messages::setPageOpener([&](const QUrl &url) {
            opened << url;
            return browser;
        });
        auto window = openWindow();
        auto *settings = child<QMenu>(window.get(), u"settingsMenu"_s);
        settings->actions().at(0)->trigger();
        settings->actions().at(1)->trigger();
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (label->text().contains(u"卖家交流群（一）"_s))
                Q_EMIT label->linkActivated(u"community"_s);
        }
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened.at(0).fragment(), u"update"_s);
        QCOMPARE(opened.at(1).fragment(), u"tutorial"_s);
        QCOMPARE(opened.at(2).fragment(), u"community"_s);
        QVERIFY(messages.texts().isEmpty());

        // The page is true to the billing rules.
        QFile page(opened.first().toLocalFile());
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString help = QString::fromUtf8(page.readAll());
        for (const QString &rule : billingRuleNames() + QStringList{u"最低收费"_s})
            QVERIFY2(help.contains(rule), qPrintable(rule));

        browser = false;
        settings->actions().at(0)->trigger();
        QCOMPARE(messages.messages.size(), 1);
        QCOMPARE(messages.messages.first().icon, Messages::Icon::Warning);
        QVERIFY(messages.texts().first().contains(QDir::toNativeSeparators(opened.first().toLocalFile())));
        Messages::setPageOpener({});
    }

    void geometry_remembersBeingMaximised()
    {
        QSettings().remove(u"calculator"_s);
        {
            auto window = openWindow();
            QVERIFY(!window->isMaximized());
            window->showMaximized();
            QVERIFY(window->close());
        }
        {
            auto window = openWindow();
            QVERIFY(window->isMaximized());
            window->showNormal();
            QVERIFY(window->close());
        }
        auto window = openWindow();
        QVERIFY(!window->isMaximized());
        QSettings().remove(u"calculator"_s);
    }
};

QTEST_MAIN(TestCalculatorWindow)
#include "tst_calculatorwindow.moc"
