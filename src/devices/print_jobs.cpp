/*
 * Turns a position setting into a printer name and a batch's outcome into the one text an operator
 * reads. choosePrinter reads dyj or bqdyj against the installed list. failureReason words each
 * PrintFailure in Chinese by its fault, through printerRole and through detail, which glosses the
 * print server's own words with explained. printOutcomeText joins failures, substitutions and the
 * PDF notice into blocks. receiptFolder and pdfFileName give where PDF files go and what they are
 * called.
 */
#include "devices/print_jobs.h"

#include "core/app_context.h"
#include "devices/printouts.h"

#include <utility>

namespace velstra {

PrinterChoice choosePrinter(const QString& position, const QStringList& installed,
                            const QString& defaultPrinter) {
    bool ok = false;
    // The value is trimmed first, so " 2 " reads as 2. Empty or non-numeric text leaves ok false
    // and becomes NotAPosition.
    const int index = position.trimmed().toInt(&ok);
    if (!ok) {
        return {QString(), PrintFault::NotAPosition};
    }
    // With no default named, -1 takes the first installed printer. With an empty list, -1 falls
    // through to the range check below and becomes PastTheList.
    if (index == -1 && !installed.isEmpty()) {
        return {defaultPrinter.isEmpty() ? installed.first() : defaultPrinter, std::nullopt};
    }
    // Every negative value except -1 lands here. An index equal to the count does too: 3 with
    // three printers installed is past the list, because positions count from 0.
    if (index < 0 || index >= installed.size()) {
        return {QString(), PrintFault::PastTheList};
    }
    return {installed.at(index), std::nullopt};
}

namespace {

QString printerRole(const QString& setting) {
    // Any setting other than kLabelPrinter is worded as the receipt printer.
    return setting == kLabelPrinter ? QStringLiteral("标签打印机") : QStringLiteral("小票打印机");
}

// The print server's and its backends' usual English texts, said in Chinese;
// the text itself follows for whoever looks after the printers.
QString explained(const QString& text) {
    // The loop below takes the first entry whose English text appears anywhere in the detail,
    // ignoring case. Where a detail holds more than one, this table's order decides.
    static const std::pair<const char*, const char*> known[] = {
        {"The printer may not exist or is unavailable at this time", "打印机可能不存在或暂时不可用"},
        {"The printer is not responding", "打印机没有响应"},
        {"The printer is not connected", "打印机未连接"},
        {"The printer is unreachable", "无法连接打印机"},
        {"Unable to connect to printer", "无法连接打印机"},
        {"Waiting for printer to become available", "正在等待打印机就绪"},
        {"Printer is busy", "打印机正忙"},
        {"The printer is in use", "打印机正忙"},
        {"Media tray empty", "纸盒无纸"},
        {"Out of paper", "缺纸"},
        {"Cover open", "打印机盖未合上"},
        {"Connection refused", "打印服务拒绝连接，打印服务可能未运行"},
        {"No route to host", "网络不通，无法到达打印服务器"},
        {"Connection timed out", "连接打印服务器超时"},
        {"Network is unreachable", "网络不通"},
        {"Name or service not known", "找不到打印服务器"},
        {"Forbidden", "打印服务拒绝访问"},
        {"Unauthorized", "打印服务要求登录"},
        {"Not Found", "打印服务找不到该打印机"},
        {"No such file or directory", "找不到该设备或文件"},
        {"Permission denied", "没有权限"},
        {"Job canceled", "打印任务已被取消"},
        {"Filter failed", "打印机驱动处理失败"},
        {"Backend failed", "打印机连接程序失败"},
    };
    for (const auto& [english, chinese] : known) {
        if (text.contains(QLatin1String(english), Qt::CaseInsensitive)) {
            return QString::fromUtf8(chinese) + QStringLiteral("：") + text;
        }
    }
    // Texts not in the table reach the operator unchanged.
    return text;
}

QString detail(const PrintFailure& f) {
    // An empty detail adds nothing, so the reason then ends without parentheses.
    return f.detail.isEmpty() ? QString()
                              : QStringLiteral("(") + explained(f.detail) + QStringLiteral(")");
}

QString failureReason(const PrintFailure& f) {
    const QString role = printerRole(f.setting);
    const QString quoted = QStringLiteral("“") + f.target + QStringLiteral("”");
    switch (f.fault) {
        case PrintFault::NotAPosition:
            // A blank setting is told as "not set". Any other non-number is told as a wrong value
            // and quoted.
            if (f.settingValue.trimmed().isEmpty()) {
                return role + QStringLiteral("未设置(") + f.setting +
                       QStringLiteral(")，请在系统设置中选择打印机");
            }
            return role + QStringLiteral("设置 %1=%2 不是打印机序号，请在系统设置中重新选择")
                              .arg(f.setting, f.settingValue);
        case PrintFault::PastTheList:
            // installedCount fills %3 in a second arg call, after the two settings fill %1 and %2.
            return role + QStringLiteral("设置 %1=%2，本机只有%3台打印机，请在系统设置中重新选择")
                              .arg(f.setting, f.settingValue)
                              .arg(f.installedCount);
        case PrintFault::PrinterStopped:
            return role + quoted + QStringLiteral("已停止，请检查打印机");
        case PrintFault::PrinterMissing:
            return role + quoted + QStringLiteral("已不在本机打印机列表中");
        case PrintFault::JobFailed:
            return role + quoted + QStringLiteral("打印出错") + detail(f);
        case PrintFault::PrinterRejecting:
            return role + quoted + QStringLiteral("拒绝接受打印任务，请检查打印机") + detail(f);
        case PrintFault::JobTimedOut:
            return role + quoted + QStringLiteral("未能及时打印，已取消该单据，请检查打印机") +
                   detail(f);
        case PrintFault::PrinterListUnreadable:
            return role + QStringLiteral("设置 %1=%2，但无法读取本机打印机列表(打印服务未运行?)")
                              .arg(f.setting, f.settingValue) +
                   detail(f);
        case PrintFault::NotAnAddress:
            return role + QStringLiteral(
                              "设置 %1=%2 不是有效的打印机地址(应为 escpos://主机:端口 或 "
                              "escpos:///dev/设备)，请检查配置文件")
                              .arg(f.setting, f.settingValue);
        case PrintFault::NotADevice:
            return role + quoted + QStringLiteral("不是打印设备，请检查配置文件");
        case PrintFault::PrinterUnreachable:
            return role + quoted + QStringLiteral("无法连接，请检查打印机电源和连线") + detail(f);
        case PrintFault::PrinterNoAnswer:
            return role + quoted + QStringLiteral("无响应，请检查打印机") + detail(f);
        case PrintFault::PrinterClosed:
            return role + quoted + QStringLiteral("中途断开连接，单据可能未打印完整") + detail(f);
        case PrintFault::PaperOut:
            return role + quoted + QStringLiteral("缺纸，请装纸");
        case PrintFault::CoverOpen:
            return role + quoted + QStringLiteral("纸仓盖未合上，请合上纸仓盖");
        case PrintFault::PrinterError:
            return role + quoted + QStringLiteral("出错(切刀或打印头故障)，请检查打印机");
        case PrintFault::DrawerNotOnEscPosPrinter:
            return QStringLiteral("配置文件设置钱箱接在小票打印机上(CashDrawer=1)，但小票打印机设置 "
                                  "%1=%2 不是 escpos:// 地址")
                .arg(f.setting, f.settingValue);
        case PrintFault::FileFailed:
            // FileFailed leaves the switch and reaches the generic "cannot write" text below. Here
            // target is the PDF file or folder.
            break;
    }
    return QStringLiteral("无法写入") + quoted;
}

}  // namespace

QString printOutcomeText(const PrintOutcome& outcome) {
    QStringList parts;
    if (!outcome.failures.isEmpty()) {
        QStringList lines{QStringLiteral("以下单据未打印，本次业务已保存：")};
        // Equal failures in a row (the labels of one line) make one line with a count.
        for (qsizetype i = 0; i < outcome.failures.size();) {
            // same counts the run of failures equal in every field, through the defaulted ==.
            // Failures A, A, A, B give "A(3张)" and "B". Equal failures that are not next to each
            // other stay on separate lines.
            qsizetype same = 1;
            while (i + same < outcome.failures.size() &&
                   outcome.failures[i + same] == outcome.failures[i]) {
                ++same;
            }
            const PrintFailure& f = outcome.failures[i];
            const QString count = same > 1 ? QStringLiteral("(%1张)").arg(same) : QString();
            lines << f.printout + count + QStringLiteral("：") + failureReason(f);
            // Skips the whole run, so each failure is worded exactly once.
            i += same;
        }
        parts << lines.join(QLatin1Char('\n'));
    }
    if (!outcome.substitutions.isEmpty()) {
        QStringList lines;
        for (const PrintSubstitution& s : outcome.substitutions) {
            lines << s.printout + QStringLiteral("：打印机“") + s.target +
                         QStringLiteral("”无法打印字符“") + s.characters +
                         QStringLiteral("”，已印为“?”");
        }
        parts << lines.join(QLatin1Char('\n'));
    }
    if (!outcome.pdfFiles.isEmpty()) {
        // The PDF notice gives its reason: the printer list could not be read, or no printer was
        // found.
        const QString why = outcome.printerListUnreadable
                                ? QStringLiteral("无法读取本机打印机列表")
                                : QStringLiteral("本机未找到打印机");
        parts << why + QStringLiteral("，%1份单据已保存为PDF文件，位于：\n")
                           .arg(outcome.pdfFiles.size()) +
                     outcome.pdfFolder;
    }
    // Blocks are separated by a blank line. With no failures, substitutions or PDF files the text
    // is empty, and there is nothing to show.
    return parts.join(QStringLiteral("\n\n"));
}

QString receiptFolder(const IniFile& config) {
    const QString folder = config.read(QStringLiteral("sys"), QStringLiteral("ReceiptFolder"));
    // Relative names count from the folder of confg.ini, as the database file's do.
    return resolveDatabasePath(config, folder.isEmpty() ? QStringLiteral("receipts") : folder);
}

QString pdfFileName(const QDateTime& now, int position, const QString& title) {
    // The position is padded to at least two digits: 3 gives "03", 123 stays "123". Files of one
    // batch share the time, so the position keeps their names apart and in order.
    return now.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QStringLiteral("-%1-").arg(position, 2, 10, QLatin1Char('0')) + title +
           QStringLiteral(".pdf");
}

}  // namespace velstra
