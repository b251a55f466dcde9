/*
 * Holds the plugin's UI texts in a Chinese and an English table, both keyed by numeric id.
 * instance() picks one table for the process on first use, from the preferred language prefix.
 * getStringById looks an id up by binary search in the table the concrete locale returns from
 * entries(), and gives an empty string when the id is absent. The overload with arguments passes
 * that text through formatText, which fills %@ and %d in order. The chosen locale stays until
 * destory, and after that the next instance() picks again.
 */
#include "plugin/protocol/qv_locale.hpp"

#include <algorithm>

#include "plugin/protocol/qv_utils.hpp"

namespace {

// This is the one locale that instance() and destory() share. It is null before the first
// instance() and again after destory().
std::shared_ptr<QVLocale>& sharedLocale() {
  static std::shared_ptr<QVLocale> locale;
  return locale;
}

// Texts are kept exactly as the plugin has always shown them, leading blanks,
// full-width punctuation and spelling included.
constexpr LocaleEntry kChinese[] = {
    {10001, "确定"},
    {10002, "确认付款"},
    {10003, "免费获取"},
    {10004, "取消"},
    {10005, "返回商户"},
    {10006, "  返回"},
    {10007, "正式开通"},
    {10008, "信用卡"},
    {10009, "预付卡"},
    {10010, "使用新的银行卡支付"},
    {10011, "编辑"},
    {10012, "完成"},
    {10013, "再次获取(%d)"},
    {10014, "立即升级"},
    {10015, "开通Tavrion手机支付"},
    {10016, "下一步"},
    {10017, "重试"},
    {10018, "跳过"},
    {10019, "登录"},
    {11001, "Tavrion手机支付"},
    {11002, "支持银行"},
    {11003, "银行卡信息输入"},
    {11004, "付款结果"},
    {11005, "选择常用银行卡"},
    {11006, "付款卡号"},
    {11007, "用户协议"},
    {11008, "新版本"},
    {11009, "安全码"},
    {11010, "业务开通"},
    {11011, "订单支付"},
    {11012, "银行卡付款"},
    {11013, "使用其他银行卡支付"},
    {11014, "其他方式付款"},
    {11015, "请输入您的银行卡卡号："},
    {11016, "用常用银行卡付款"},
    {11017, "付款方式"},
    {11018, "付款成功"},
    {11019, "开通成功"},
    {11020, "账号支付"},
    {11021, "登录付款"},
    {11022, "使用其他付款方式"},
    {11023, "了解账号支付"},
    {12001, "提示"},
    {12002, "网络错误，请重试。"},
    {12003, "系统错误，请重试。"},
    {12004, "%@不能为空"},
    {12005, "删除银行卡失败，请重试。"},
    {12006, "请阅读并同意《用户协议》"},
    {12007, "请输入正确的%@"},
    {12008, "由于您长时间未操作，请退出重试。"},
    {12009, "支付超时，请联系商户确认支付结果。"},
    {12010, "获取短信验证码失败，请重试。"},
    {12011, "请获取正确的短信验证码。"},
    {12012, "Tavrion手机支付开通失败"},
    {12013, "开通超时，请重试。"},
    {12014, "请输入正确的银行卡卡号"},
    {12015, "系统超时，请重试。"},
    {12016, "请输入正确的立减券"},
    {13001, "Tavrion 版权所有"},
    {13002, "请稍候..."},
    {13003, "交易尚未完成，确定放弃？"},
    {13004, "短信已发送，请注意查收。"},
    {13005, "添加为常用银行卡"},
    {13006, "同意"},
    {13007, "《用户协议》"},
    {13008, "3.3.10"},
    {13009, "手机已越狱，请注意安全。"},
    {13010, "银行卡卡号"},
    {13011, "支持银行"},
    {13012, "开通结果"},
    {13013, "您尚未绑定银行卡"},
    {13014, "请选卡"},
    {13015, "正在处理，请稍候..."},
    {13016, "本次可用积分:%@"},
    {13017, " 还需支付:"},
    {13018, "您当前拥有总积分:%@(1.00积分=%@元)"},
    {13019, "元"},
    {14001, "01：身份证"},
    {14002, "02：军官证"},
    {14003, "03：护照"},
    {14004, "04：回乡证"},
    {14005, "05：台胞证"},
    {14006, "06：警官证"},
    {14007, "07：士兵证"},
    {14008, "99：其他证件"},
    {15001, "请将%@插入音频口"},
    {15002, "正在检测设备类型..."},
    {15003, "您当前插入的设备不是%@"},
    {15004, "%@检测正常,请刷卡..."},
    {15005, "银行卡信息读取失败,请重新刷卡..."},
    {15006, "您已禁用程序访问麦克风功能,请到 设置->隐私->麦克风 启用麦克风"},
    {15007, "%@硬件加密失败，请重试。"},
    {15008, "卡包"},
    {15009, "已刷过的卡"},
    {16001, "Tavrion卡号"},
    {16002, "手机号"},
    {16003, "验证码"},
    {16004, "证件号"},
    {16005, "CVN2"},
    {16006, "有效期"},
    {16007, "密码"},
    {16008, "密码"},
    {16009, ""},
    {16010, "积分"},
    {16011, "用户名"},
    {16012, "证件类型"},
    {16013, "国际区号"},
    {17001, "直接付款（免登录）"},
    {17002, "登录Tavrion账户付款"},
    {17003, "重新开通"},
    {17004, "更换银行卡"},
    {17005, "编辑银行卡"},
    {17006, "手机号/邮箱/用户名"},
    {17007, "登录密码"},
    {17008, "请选择证件类型"},
    {17009, "Ostrelle安全键盘"},
    {17010, "直接付款"},
    {17011, "登录付款"},
    {17012, "请选择国际区号"},
};

// The ids are the same as in kChinese except 16012 and 16013, which only the Chinese table has, so
// the English locale gives empty strings for them. Placeholders can differ between the tables:
// 13004 takes %@ here but has none in Chinese, so there formatText uses no argument.
constexpr LocaleEntry kEnglish[] = {
    {10001, "OK"},
    {10002, "Start Pay"},
    {10003, "SMS Code"},
    {10004, "Cancel"},
    {10005, "Back To Merchant"},
    {10006, "  Back"},
    {10007, "Officially opened"},
    {10008, "Credit"},
    {10009, "Prepaid"},
    {10010, "Use the new bank card payment"},
    {10011, "Edit"},
    {10012, "Done"},
    {10013, "Wait for %d"},
    {10014, "Update Now"},
    {10015, "Enable"},
    {10016, "Next"},
    {10017, "Retry"},
    {10018, "Skip"},
    {10019, "Login"},
    {11001, "Tavrion Mobile Payment"},
    {11002, "Supported banks"},
    {11003, "Card Information"},
    {11004, "Payment results"},
    {11005, "Select a common bank card"},
    {11006, "Payment card number"},
    {11007, "User Agreement"},
    {11008, "New Version"},
    {11009, "Security Code"},
    {11010, "Service provisioning"},
    {11011, "Order Confirmation"},
    {11012, "Payment Confirmation"},
    {11013, "Use of other bank card payment"},
    {11014, "Use an alternative payment method"},
    {11015, "Please enter your bank card number："},
    {11016, "Common bank card payment"},
    {11017, "Terms of Payment:"},
    {11018, "Payment was successful"},
    {11019, "Successfully subscribed"},
    {11020, "Fast pay"},
    {11021, "FastPay"},
    {11022, "Use Other Pay Channel"},
    {11023, "About Account Pay"},
    {12001, "Error"},
    {12002, "Network Error, Please Retry."},
    {12003, "System Error, Please Retry."},
    {12004, "Please Fill %@."},
    {12005, "Delete Error"},
    {12006, "Please Read And Agree <User Agreement>"},
    {12007, "Input Error In %@"},
    {12008, "Timeout, Please Quit And Retry."},
    {12009, "Pay Error, Please Confirm With Merchant."},
    {12010, "SMS Error"},
    {12011, "Please Get Sms Code"},
    {12012, "Entrustment Failed"},
    {12013, "Entrustment Timeout"},
    {12014, "Bank Card Error"},
    {12015, "Timeout, Please Try Again"},
    {12016, "Coupon Numbe Error"},
    {13001, "Copyright Tavrion. All rights reserved."},
    {13002, "Waiting ..."},
    {13003, "The Transaction Is In Progress, Quit Now?"},
    {13004, "Security Code Was Send To：%@,Please Check Out"},
    {13005, "Default Card"},
    {13006, "Agree"},
    {13007, "<User Agreement>"},
    {13008, "3.3.10"},
    {13009, "Handset Cracked, Please Pay Attention To Your Personal Information Security."},
    {13010, "Card Number"},
    {13011, "Supported Banks"},
    {13012, "Entrustment Seccuss"},
    {13013, "No Card"},
    {13014, "Please Choose Card"},
    {13015, "Loading..."},
    {13016, "Maximum Can Use:%@"},
    {13017, " Payment:"},
    {13018, "Total Point:%@(1.00 Point = %@ yuan)"},
    {13019, "yuan"},
    {14001, "01：ID Card"},
    {14002, "02：Military Officer ID"},
    {14003, "03：Passport"},
    {14004, "04：Mainland Travel Permit for Hong Kong and Macao Residents"},
    {14005, "05：Mainland Travel Permit for Taiwan Residents"},
    {14006, "06：Police Certificate"},
    {14007, "07：Soldier Certificate"},
    {14008, "99：Others"},
    {15001, "Please Insert %@."},
    {15002, "detecting..."},
    {15003, "The Device Is Not %@."},
    {15004, "Please Swipe %@."},
    {15005, "Swipe Failed, Please Retry."},
    {15006, "Teh Mic Is Turned Off."},
    {15007, "%@ Device Encrypt Data Error."},
    {15008, "Manage"},
    {15009, "Cards"},
    {16001, "Card No"},
    {16002, "Phone No"},
    {16003, "Code"},
    {16004, "Cert No"},
    {16005, "CVN2"},
    {16006, "date"},
    {16007, "Password:"},
    {16008, "Password"},
    {16009, "Input"},
    {16010, "Point"},
    {16011, "User Name"},
    {17001, "PayDirectly"},
    {17002, "PayAccount"},
    {17003, "open"},
    {17004, "exchange card"},
    {17005, "edit card"},
    {17006, "login name"},
    {17007, "login password"},
    {17008, "Cert Type"},
    {17009, "Ostrelle"},
    {17010, "PayDirectly"},
    {17011, "PayAccount"},
    {17012, "Select Area Code"},
};

// getStringById's binary search needs each table in ascending id order. The static_asserts stop
// the build if an entry is added out of order. is_sorted allows equal neighbours, and for a
// repeated id the lookup returns the first entry.
constexpr bool byId(const LocaleEntry& a, const LocaleEntry& b) { return a.id < b.id; }
static_assert(std::is_sorted(std::begin(kChinese), std::end(kChinese), byId));
static_assert(std::is_sorted(std::begin(kEnglish), std::end(kEnglish), byId));

}  // namespace

// The first call fixes the language. A later change of preferred language has no effect until
// destory().
std::shared_ptr<QVLocale> QVLocale::instance() {
  auto& locale = sharedLocale();
  if (!locale) {
    // Only a prefix of exactly "zh" picks the Chinese table. Any other prefix, an empty one
    // included, gets English.
    if (QVUtils::preferredLanguagePrefix() == "zh")
      locale = std::make_shared<QVLocaleCN>();
    else
      locale = std::make_shared<QVLocaleEN>();
  }
  return locale;
}

// The next instance() reads the preferred language again and builds a new locale.
void QVLocale::destory() { sharedLocale().reset(); }

std::string QVLocale::getStringById(int id) const {
  const auto table = entries();
  // lower_bound gives the first entry whose id is not below the key. For id 16012 in the English
  // table that is 17001, so the equality check returns an empty string. Past 17012 it returns end,
  // which also gives an empty string.
  const auto it = std::lower_bound(table.begin(), table.end(), id,
                                   [](const LocaleEntry& entry, int key) { return entry.id < key; });
  return it != table.end() && it->id == id ? std::string(it->text) : std::string();
}

// Both spans view the static tables, so nothing is copied until getStringById builds its string.
std::span<const LocaleEntry> QVLocaleCN::entries() const { return kChinese; }
std::span<const LocaleEntry> QVLocaleEN::entries() const { return kEnglish; }

// An unknown id gives an empty format and so an empty result, whatever the arguments.
std::string QVLocale::getStringById(int id, const std::vector<std::string>& args) const {
  return formatText(getStringById(id), args);
}

// %@ and %d both take the next argument as plain text, so %d does not check for digits. Extra
// arguments go unused. For example, "Total Point:%@(1.00 Point = %@ yuan)" with {"120", "0.01"}
// gives "Total Point:120(1.00 Point = 0.01 yuan)".
std::string QVLocale::formatText(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  // The format's size is only a floor, because inserted arguments can make the output longer.
  out.reserve(format.size());
  // next counts every placeholder met, even one with no argument left, so placeholder k always
  // takes args[k]. For example, "%@ %@" with {"a"} gives "a ".
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A '%' in the last position fails this test and is copied as it is, so "50%" stays "50%".
    if (format[i] == '%' && i + 1 < format.size()) {
      const char mark = format[i + 1];
      if (mark == '@' || mark == 'd') {
        if (next < args.size()) out += args[next];
        ++next;
        ++i;
        continue;
      }
      // %% yields a single '%' and consumes no argument.
      if (mark == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    // A '%' before any character other than @, d or % is copied along with that character, so "%s"
    // stays "%s".
    out += format[i];
  }
  return out;
}
