// The built-in keyword tables of the card analysis. Every entry is used exactly as it stands,
// including the forms that imitate typical misreadings, the duplicates and trailing spaces.
// Each list ends with an empty entry.
#include "cardfields.h"

namespace lexcore {

// Holds the word lists by which card text is assigned to fields; it has no logic and no changing
// state. The label lists hold words printed in front of a value, the content lists hold words that
// betray the kind of a text from within, and the surname and pinyin lists help to find names.
// Lists overlap on purpose or by nature, so one piece of text can yield hits for several fields,
// and the rules in fields.cpp decide between them. A new entry belongs before the closing one of
// its list.
const char16_t* const kLabelsHomePage[] = {
    u"HOMEPAGE:", u"URL:", u"DOMAIN NAME", u"WEBSITE", u"WEB SITE", u"WEB:", u"网络地址", u"网址",
    u"网波", u"网站", u"網頁", u"INTERNET", u"LJRL", u"HTTP:", u"HTTD:", u""};

const char16_t* const kLabelsEmail[] = {
    u"電子郵箱", u"INTERNET MAIL", u"INTERNET:", u"VOICE MAIL", u"EMAIL", u"E-MALL", u"E一山AIL",
    u"E-MAIL", u"MAI1:", u"E.MAIL", u"E--MAIL", u"E-ML", u"MAIL:", u"电子邮路", u"电子信箱", u"电子邮箱",
    u"电子邮件", u"電子郵件", u"电邮", u"電郵", u"MAII:", u"E-MAII", u"E*MA", u""};

// Very short or everyday words such as "T:", "HOME:" and "OFFICE:" carry a colon, without which
// they would turn up in normal text. Forms like "TE{" and "TE1:" keep the TE and vary the misread
// last letter. "TELE" is also the start of the fax label "TELEFAX". Wrong hits are partly caught
// later: DropUnlikelyLabels removes a telephone label that is followed by three or more characters
// with fewer than three digits among them.
const char16_t* const kLabelsTelephone[] = {
    u"TEL-", u"TEL.", u"TE{", u"DIRECTTEL", u"SERVICEHOTLINE", u"电话(Tel)", u"CUSTONER SERVICE:",
    u"SERVICE LINE:", u"TRUNKLINE.", u"CALLPHONE", u"TELEPHONE", u"TELEGRAPH", u"BUSINESS:",
    u"OFFICE:", u"FREE PHONE", u"TE1:", u"TE1;", u"TELEFON", u"TOLL FREE", u"TOLLFREE",
    u"HOTLINE", u"TELNO", u"TELE", u"PHONE", u"VOICE", u"TELS", u"TELP", u"TEL:", u"Te::", u"G/L",
    u"T:", u"分机:", u"热线", u"分店:", u"电话", u"霉話", u"毫话", u"直拨", u"直線", u"总机", u"区号", u"话:", u"直线电话",
    u"专线", u"直线", u"DIRECT LINE", u"厂电:", u"宅電", u"办事处电话", u"DIRECT:", u"DID", u"寓所电话", u"宅电",
    u"電話", u"TCL:", u"住宅", u"HOME:", u"Tei:", u"Te!:", u"Te】:", u"Te丨:", u"Tel;", u"亿丨", u"飞丨",
    u"騖丨:", u"乜话", u""};

// Short forms stand beside the long words they begin: "CEL" and "CELL" beside "CELLULAR", "MOB"
// beside "MOBILE". "OBILE" serves a reading that lost its first letter. "无线电话" and "手提电话" contain
// the telephone label "电话", so both fields can be reported at the same place. "RADIO" is a company
// word as well, and 手機 is listed twice.
const char16_t* const kLabelsMobile[] = {
    u"HAND PHONE", u"HANDTEL", u"HANDPHONE", u"CELLULAR", u"PORTABLE", u"MOVE.TEL",
    u"MOBILE PHONE", u"MOBILE", u"OBILE", u"MOB WIRELESS", u"CORDLESS", u"RADIO", u"SHIFT",
    u"MOVE", u"CELL", u"CELLPHONE", u"CEL", u"HPH", u"H/PHONE", u"H PHONE", u"H.PHONE", u"HPHONE",
    u"H/P", u"HP", u"MP:", u"M.P:", u"MOD", u"MOB", u"GSM", u"M TEL", u"M.T.", u"M.B.", u"M T",
    u"PORT TEL", u"手機", u"流动电话", u"无线电话", u"手提电话", u"行动电话", u"手机", u"移动", u"手提", u"机:", u"手機",
    u"手持", u"移动电话", u"移動", u""};

// The Chinese entries cover both scripts, and 傅真, 傅員 and 傳員 have look-alikes in place of 傳 or 真.
// "FAC" is the most far-reaching entry: it begins "FACSIMILE" but also "FACTORY", which appears
// among the address labels and the company words.
const char16_t* const kLabelsFax[] = {
    u"DIRECT FAX", u"FACSIMILE", u"TCIFAX", u"FREEFAX", u"TELEFAX", u"TELFAX", u"FAXNO", u"EFAX",
    u"FAC", u"FAX", u"F:", u"传真(F)", u"传真", u"傅真", u"傳真", u"傅員", u"傳員", u""};

// Some words appear twice, among them "BB", "BP", 寻呼 and 传呼; a second copy adds no new text to
// match. "BP机" includes "P机" and "BB机" includes "B机", so the shorter forms still fit when the
// first letter is lost. The two-letter entries have no colon to protect them and fit inside longer
// words too.
const char16_t* const kLabelsPager[] = {
    u"尋呼號碼", u"寻呼", u"尋呼", u"传呼", u"傅呼", u"BB机", u"BP机", u"B机", u"P机", u"PAGING", u"PAGER",
    u"BEEPER", u"BB", u"BB", u"BP", u"BPR:", u"呼机", u"BP", u"呼机", u"呼機", u"传呼", u"寻呼", u"B/P",
    u"PAG", u"PGR", u"PG", u"B P", u""};

// Simplified and traditional characters are mixed within single entries, as in 郵编 and 邮編, because
// each character is recognised on its own. "编:" is the fallback when the character before it is
// misread in a way not listed. "Postcode)" covers a bracketed label whose front part was not
// matched, and "PC," a colon read as a comma. "POST" and "ZIP" also begin most of the longer
// English entries here.
const char16_t* const kLabelsPostCode[] = {
    u"郵政编碼", u"編號", u"鄰编:", u"郵编", u"邳政编碼", u"郵政編碼", u"邮编(Postcode)", u"Postcode)", u"邮編", u"郵編",
    u"邳編", u"邮政编码", u"邮政编号", u"邮编", u"邮码", u"邮:", u"垂户编:", u"璐編:", u"POST CODE", u"POSTCODE",
    u"MAILCODE", u"MAIL CODE", u"ZIPCODE", u"POSTAL", u"POSTFACH", u"POST NO", u"POSTL AREA",
    u"POSTBOX", u"POST BOX", u"POSTLCODE", u"POSTL CODE", u"POST", u"ZIP", u"P-C", u"P/C",
    u"CODE:", u"PC:", u"PC,", u"编:", u""};

// The colon separates label from content: "公司:" announces an address, whereas 公司 without it is a
// company word, and "FACTORY:" and "FACTORY" are divided in the same way. "ADD;" and "通信;" allow
// for a colon read as a semicolon. "ADD" alone begins all the other ADD forms, so it also fits
// words such as "ADDITIONAL".
const char16_t* const kLabelsAddress[] = {
    u"(ADDRESS)", u"地址(ADD:)", u"ADDRESS", u"FACTORY:", u"RESIDENCE", u"ADDS", u"ADDR", u"ADD:",
    u"通讯地址", u"地址", u"厂址", u"廠址", u"公司:", u"通信;", u"通信:", u"ADD;", u"ADD", u"現址:", u"现址:", u""};

// The three entries are also in kContentTitleMore. As a label a title announces a person: in
// "DR.LIMING" CutAtLabels makes a title label of [0, 3) and a name of [3, 9). For a line starting
// with P and three or more characters after the label, DropUnlikelyLabels removes a title label,
// so "PHD" mostly counts there as content.
const char16_t* const kLabelsTitle[] = {
    u"DR.", u"PHD", u"PH.D", u""};

// Most one-character surnames come before the two-character ones, and some are the beginning of
// one: 司 of 司马, 公 of 公孙, 单 of 单于. A search that stops at the first fit would therefore find the
// shorter name. Many surnames are everyday characters as well; 公 also begins 公司. Several hits per
// card are thus normal, and KeepOneSurnameName reduces them to one. 翟 and 阎 are listed twice, and
// 陸, 龔 and 闽 follow after the two-character names.
const char16_t* const kSurnames[] = {
    u"馬", u"許", u"赵", u"宝", u"付", u"趙", u"钱", u"孙", u"仝", u"孫", u"李", u"周", u"吴", u"郑", u"王",
    u"冯", u"馮", u"陈", u"陳", u"褚", u"卫", u"蒋", u"沈", u"韩", u"杨", u"朱", u"秦", u"尤", u"许", u"何",
    u"吕", u"施", u"张", u"張", u"孔", u"曹", u"严", u"华", u"金", u"魏", u"陶", u"姜", u"戚", u"谢", u"邹",
    u"喻", u"柏", u"水", u"窦", u"章", u"云", u"苏", u"潘", u"葛", u"奚", u"范", u"彭", u"郎", u"鲁", u"韦",
    u"昌", u"马", u"苗", u"凤", u"花", u"方", u"俞", u"任", u"袁", u"柳", u"酆", u"鲍", u"史", u"唐", u"费",
    u"廉", u"岑", u"薛", u"雷", u"贺", u"倪", u"汤", u"滕", u"殷", u"罗", u"毕", u"郝", u"邬", u"安", u"常",
    u"乐", u"于", u"时", u"傅", u"皮", u"卞", u"齐", u"康", u"伍", u"余", u"元", u"卜", u"顾", u"孟", u"平",
    u"黄", u"和", u"穆", u"萧", u"尹", u"姚", u"邵", u"湛", u"汪", u"祁", u"毛", u"禹", u"狄", u"米", u"贝",
    u"明", u"臧", u"计", u"伏", u"成", u"戴", u"谈", u"宋", u"茅", u"庞", u"熊", u"纪", u"舒", u"屈", u"项",
    u"祝", u"董", u"梁", u"杜", u"阮", u"蓝", u"闵", u"席", u"季", u"麻", u"强", u"贾", u"路", u"娄", u"危",
    u"江", u"童", u"颜", u"郭", u"梅", u"盛", u"林", u"刁", u"钟", u"徐", u"邱", u"骆", u"高", u"夏", u"蔡",
    u"田", u"樊", u"胡", u"凌", u"霍", u"虞", u"万", u"支", u"柯", u"昝", u"管", u"卢", u"莫", u"房", u"裘",
    u"缪", u"干", u"解", u"应", u"宗", u"丁", u"宣", u"贲", u"邓", u"郁", u"单", u"杭", u"洪", u"包", u"诸",
    u"左", u"石", u"崔", u"吉", u"钮", u"龚", u"程", u"嵇", u"邢", u"滑", u"裴", u"陆", u"荣", u"翁", u"荀",
    u"羊", u"於", u"惠", u"甄", u"诎", u"家", u"封", u"芮", u"羿", u"储", u"靳", u"汲", u"邴", u"糜", u"松",
    u"井", u"段", u"富", u"巫", u"乌", u"焦", u"巴", u"弓", u"牧", u"隗", u"山", u"谷", u"车", u"侯", u"宓",
    u"蓬", u"全", u"郗", u"班", u"仰", u"秋", u"仲", u"伊", u"宫", u"宁", u"仇", u"栾", u"暴", u"甘", u"钭",
    u"厉", u"戎", u"祖", u"武", u"符", u"刘", u"劉", u"景", u"詹", u"束", u"龙", u"叶", u"幸", u"司", u"韶",
    u"郜", u"黎", u"蓟", u"薄", u"印", u"宿", u"白", u"怀", u"蒲", u"邰", u"从", u"鄂", u"索", u"咸", u"籍",
    u"赖", u"卓", u"蔺", u"屠", u"蒙", u"池", u"乔", u"阴", u"鬱", u"胥", u"能", u"苍", u"双", u"闻", u"莘",
    u"党", u"翟", u"谭", u"贡", u"劳", u"逄", u"姬", u"申", u"扶", u"堵", u"冉", u"宰", u"芦", u"旷", u"肖",
    u"茆", u"果", u"鄒", u"郦", u"雍", u"舄", u"璩", u"桑", u"桂", u"濮", u"牛", u"寿", u"通", u"边", u"扈",
    u"燕", u"冀", u"郏", u"浦", u"尚", u"农", u"温", u"别", u"庄", u"晏", u"柴", u"翟", u"阎", u"充", u"慕",
    u"连", u"茹", u"习", u"宦", u"艾", u"鱼", u"容", u"向", u"古", u"易", u"延", u"慎", u"戈", u"廖", u"庾",
    u"终", u"暨", u"居", u"仉", u"督", u"衡", u"步", u"都", u"耿", u"满", u"弘", u"匡", u"国", u"文", u"寇",
    u"广", u"禄", u"阙", u"东", u"殴", u"晋", u"楚", u"阎", u"归", u"海", u"法", u"汝", u"岳", u"帅", u"缑",
    u"鄢", u"涂", u"钦", u"殳", u"沃", u"亢", u"况", u"后", u"有", u"琴", u"利", u"商", u"墨", u"哈", u"谯",
    u"笪", u"年", u"爱", u"阳", u"佟", u"牟", u"佘", u"佴", u"伯", u"赏", u"蔚", u"越", u"夔", u"隆", u"师",
    u"巩", u"厍", u"聂", u"晁", u"勾", u"敖", u"融", u"冷", u"訾", u"辛", u"阚", u"那", u"简", u"饶", u"空",
    u"曾", u"毋", u"沙", u"养", u"鞠", u"须", u"丰", u"巢", u"关", u"蒯", u"相", u"查", u"後", u"荆", u"红",
    u"游", u"竺", u"权", u"逯", u"盖", u"益", u"桓", u"公", u"言", u"福", u"万俟", u"司马", u"上官", u"欧阳", u"夏侯",
    u"诸葛", u"闻人", u"东方", u"赫连", u"皇甫", u"尉迟", u"公羊", u"澹台", u"公冶", u"宗政", u"濮阳", u"淳于", u"单于",
    u"太叔", u"申屠", u"公孙", u"仲孙", u"轩辕", u"令狐", u"钟离", u"宇文", u"长孙", u"慕容", u"鲜于", u"闾丘", u"司徒",
    u"司空", u"亓官", u"司寇", u"子车", u"颛孙", u"端木", u"巫马", u"公西", u"漆雕", u"乐正", u"壤驷", u"公良", u"拓拔",
    u"夹谷", u"宰父", u"谷粱", u"段干", u"百里", u"东郭", u"南门", u"呼延", u"微生", u"羊舌", u"梁丘", u"左丘", u"东门",
    u"西门", u"南宫", u"斯琴", u"陸", u"龔", u"闽", u""};

// Parts of a web address itself, for lines printed without a label. "vvvv" allows for w being read
// as two v's. With letter case ignored, as CharactersMatch does, "WWW" also fits the usual
// lower-case spelling.
const char16_t* const kContentHomePage[] = {
    u"WWW", u"http", u"vvvv", u""};

// One character is enough, since the sign hardly occurs elsewhere on a card. In "li@abc" the hit
// is at position 2 with length 1, and the type applies to the whole record.
const char16_t* const kContentEmail[] = {
    u"@", u""};

// "DIRECT" is also the start of the title "DIRECTOR". On an unlabelled line this does no harm:
// with no digits and eight characters UnlabelledLine gives the telephone hit no type, and the
// title hit takes the first slot.
const char16_t* const kContentTelephone[] = {
    u"Tel", u"EXT", u"DIRECT", u""};

// Leading digits of Chinese mobile numbers. Nothing in an entry ties it to the start of a number:
// 62138000 contains 138 at position 2. On an unlabelled line a mobile hit, being telephone-like,
// needs more than four digits to count. "137" is listed twice.
const char16_t* const kContentMobile[] = {
    u"139", u"138", u"137", u"137", u"136", u"133", u"131", u"130", u"135", u""};

// The character shared by the pager labels 寻呼, 传呼 and 呼机, so it still fits when the rest of such a
// word is misread. It is also the first character of the surname 呼延.
const char16_t* const kContentPager[] = {
    u"呼", u""};

// Single characters such as 号, 路 and 街 reach most Chinese addresses but also occur elsewhere; 路 is
// a surname too. 信箱 is part of the e-mail label 电子信箱, so that label yields an address hit as well.
// "P.0.BOX" and "P.0BOX" have a zero for the O, and "DISTRIC" fits with or without its last
// letter.
const char16_t* const kContentAddress[] = {
    u"信箱", u"号", u"路", u"大道", u"街", u"饭店", u"房间", u"號", u"樓", u"楼", u"层", u"信箱", u"STREET",
    u"ROAD", u"DISTRIC", u"HOUSE", u"NO.", u"RD.", u"BUILDING", u"FLOOR", u"ROOM", u"TOWER",
    u"SUITE", u"UNIT", u"P.0.BOX", u"P.O.BOX", u"P.O.B", u"P.0BOX", u"PARK", u"AVENUE", u""};

// Many one-character entries also occur in titles: 局 in 局长, 院 in 院长, 社 in 社长. UnlabelledLine
// settles this by making a line with both kinds of hit a title. 有限公 still fits when the last
// character of 有限公司 is misread, and "LNC" and "!NC" replace a misread "INC". "PUBLISHING "
// includes its trailing space, so the space is part of the match. 办公室, 教研室, 实验室, "GROUP" and
// others are department words too.
const char16_t* const kContentCompany[] = {
    u"中心", u"店", u"站", u"厅", u"社", u"会", u"院", u"局", u"厂", u"廠", u"署", u"所", u"馆", u"电视台", u"电台",
    u"公司", u"有限公", u"集团", u"海关", u"银行", u"小学", u"政府", u"药房", u"中学", u"株式会社", u"大学", u"办事处",
    u"公证处", u"办公室", u"教研室", u"实验室", u"总代理", u"AGENCY", u"BANK", u"BOARD", u"BRANCHES", u"BUREAU",
    u"CLINICS", u"CLUB", u"CO.", u"&CO", u"& C0", u"COLLEGE", u"COMMITTEE", u"COMPANY",
    u"COORDINATION", u"CORP", u"CORPN.", u"CORPORATION", u"COUNCIL", u"DAILY", u"EXPORT",
    u"FACTORY", u"FEDERATION", u"FIRM", u"FTY.", u"FURNITURE", u"GALLERY", u"HOTEL", u"INC",
    u"INC.", u"LNC", u"INDUSTRY", u"INSTITUTION", u"INSURANCE", u"LTD.", u"LIMITED", u"L-TD",
    u"LLP", u"LTD", u"LUCENT", u"MACHINERY", u"MANUFACTORY", u"MILL", u"MINISTRY",
    u"ORGANIZATION", u"PLANT", u"POLYTECHNIC", u"PRESS", u"PTE", u"PUBLISHING ", u"RADIO",
    u"RESTAURANT", u"SALON", u"SCHOOL", u"AIRLINE", u"SOCIETY", u"UNIVERSITY", u"NSTITUTE",
    u"GROUP", u"有限", u"RESEARCHCENTER", u"CENTER", u"!NC", u""};

// "DEPARHNENT" has an H where T and M ran together. Department words often precede a title on the
// same line: 工程部经理 has a department hit at 0 and a title hit at 3, and UnlabelledLine then types
// both as title. 工程部 and 研究室 appear twice, and 代理商 is also listed as a title.
const char16_t* const kContentDepartment[] = {
    u"运营部", u"研發二部", u"研發一部", u"DEPARHNENT", u"DEPATTNENT", u"GROUP", u"UNIT", u"COMMUNICATIONS",
    u"BRANCHES", u"BUREAU", u"CENTRE", u"DIV.", u"DIV", u"DEPT", u"DEPT.", u"DEPARTMENT",
    u"DEVELOPMENT", u"DIVISION", u"HEADQUARTER", u"MARKETING", u"PROJECT", u"SUBDIVISION",
    u"SALON", u"SECTION", u"SECTOR", u"SERVICES", u"TEAM", u"开发室", u"安全部", u"办公室", u"保安队", u"编辑部",
    u"编辑出版室", u"财务部", u"企划部", u"成果转化处", u"筹委会", u"储蓄所", u"代办处", u"代表处", u"代表队", u"代理处", u"代理商",
    u"德育处", u"电视部", u"调查组", u"多媒体部", u"发行部", u"纺织部", u"服务部", u"妇产科", u"妇科", u"工程部", u"工程处",
    u"工程队", u"工作队", u"工作组", u"公共关系部", u"公关部", u"管理部", u"管理司", u"规划署", u"国际部", u"合作处", u"合作部",
    u"后勤部", u"会计科", u"中心", u"技术部", u"计划署", u"技术系", u"教研室", u"教研组", u"教育处", u"经管科", u"进口部", u"经销处",
    u"科技咨询部", u"科室", u"科研部", u"研究室", u"客户部", u"课题组", u"礼宾司", u"联络部", u"联络处", u"门市部", u"门诊部",
    u"秘书处", u"评论部", u"人事部", u"摄制组", u"产品部", u"商务部", u"商务一部", u"商务二部", u"实验室", u"事业部", u"事业发展处",
    u"售票处", u"售前服务部", u"书记处", u"外事处", u"信息部", u"系统部", u"工程部", u"销售总部", u"信贷部", u"行政科", u"宣传部",
    u"学生处", u"研发部", u"研究部", u"研究生院", u"研究室", u"业务科", u"业务部", u"营销九部", u"营销三部", u"应用服务部", u"展览部",
    u"政治部", u"证券部", u"值班室", u"指挥部", u"制造部", u"制作部", u"顾问组", u"专业部", u"咨询部", u"组织部", u"客服部",
    u"开发部", u"电脑部", u"客戶服務部", u"策划部", u"事業部", u"銷售部", u"CENTER", u""};

// English titles; those in Chinese, with some further English ones, are in kContentTitleMore.
// "OFHCER" has an H for the letters FI. Some entries begin unrelated words: "INTERN" also starts
// "INTERNET" and "INTERNATIONAL", so a company line can bring a title hit, and UnlabelledLine lets
// the title win. "OFFICER" and "WORKER" are listed twice.
const char16_t* const kContentTitle[] = {
    u"ACCOMPANIST", u"ACCOUNTANT", u"ADMINISTRATOR", u"ADVISER", u"ADVISOR", u"AGRICULTURIST",
    u"ANALYST", u"ENGINEER", u"ARCHITECT", u"ARTIST", u"ASSISTANT", u"ATTENDANT", u"ATTORNEY",
    u"AUDITOR", u"AUTHOR", u"BANKER", u"BEAUTICIAN", u"BIOLOGIST", u"BIOPHYSICIST", u"BROKER",
    u"CAPTAIN", u"CARETAKER", u"CEO", u"CFO", u"CHAIRMAN", u"CHAIRPERSON", u"CHAUFFEUR", u"CHIEF",
    u"CLERK", u"COMMANDER", u"COMMISSIONER", u"COMPOSER", u"COMPTROLLER", u"CONDUCTOR", u"CONSUL",
    u"CONSULTANT", u"CONTROLLER", u"DEPUTY", u"DEVELOPER", u"DIRECTOR", u"DRIVER", u"ECONOMIST",
    u"EDITOR", u"EDUCATOR", u"ESTIMATOR", u"EXECUTIVE", u"EXPERT", u"FOREMAN", u"G.M.", u"JURY",
    u"HISTORIAN", u"INSTRUCTOR", u"INTERN", u"INTERPRETER", u"LAWYER", u"MAGISTRATE", u"OFFICER",
    u"OFFICIAL", u"OPERATOR", u"PEDIATRICIAN", u"PHILOLOGIST", u"PHOTOGRAPHER",
    u"PHOTOJOURNALIST", u"PHYSICIAN", u"PILOT", u"PRESIDENT", u"PRIEST", u"PRINCIPAL", u"PRINTER",
    u"PRODUCER", u"PROFESSIONAL", u"PROFESSOR", u"PROGRAMMER", u"PROPRIETOR", u"RECEPTIONIST",
    u"REPORTER", u"RESEARCHER", u"SALES", u"SALESPERSON", u"SCIENTIST", u"SECRETARY", u"OFFICER",
    u"WORKER", u"SOCIOLOGIST", u"SOLICITOR", u"SPECIALIST", u"STATISTICIAN", u"STOREKEEPER",
    u"STYLIST", u"SUPERINTENDENT", u"SURGEON", u"SURVEYOR", u"TAILOR", u"TECHER", u"TECHNICIAN",
    u"TECHNOLOGIST", u"TELEGRAPHER", u"TREASURER", u"VICE CHANCELLOR", u"VICE PRESIDENT",
    u"WAITER", u"WORKER", u"WRITER", u"LEADER", u"B.SC", u"OFHCER", u""};

// "MANAGE" still fits when the last letter of "MANAGER" is lost, and 王程师 has 王 where 工 belongs.
// General words stand beside their compounds, 经理 beside 项目经理, so a title not listed in full can
// still be found by its ending. 代表 is also the start of the department words 代表处 and 代表队. 会计师, 助理
// and 农艺师 are among the repeated entries, and "DIRECTOR" is in both title lists.
const char16_t* const kContentTitleMore[] = {
    u"研究員", u"MANAGE", u"王程师", u"課長", u"工程師", u"总兼", u"编导", u"编辑", u"播音员", u"博导", u"部长", u"采购员",
    u"参谋", u"场长", u"厂长", u"廠長", u"车长", u"出纳员", u"处长", u"船长", u"次长", u"村长", u"代表", u"代理人", u"董事",
    u"队长", u"段长", u"辅导员", u"股长", u"顾问", u"股票经纪", u"观察员", u"馆长", u"行长", u"会员", u"会长", u"会计",
    u"会计师", u"监察", u"检察长", u"检察员", u"建筑师", u"讲师", u"交通员", u"教导员", u"教练员", u"教练", u"教师", u"教授",
    u"技术员", u"工程师", u"技师", u"机长", u"记者", u"经纪人", u"经济师", u"理事", u"经理", u"局长", u"科长", u"课长", u"律师",
    u"秘书", u"秘书长", u"评估师", u"省长", u"市长", u"室长", u"书记", u"署长", u"司令", u"所长", u"委员", u"校长", u"县长",
    u"畜牧师", u"研究员", u"业务员", u"业务主管", u"医师", u"主持人", u"主管", u"主任", u"主席", u"主编", u"评估师", u"院长",
    u"政委", u"副站长", u"会计师", u"组长", u"助理", u"总裁", u"总监", u"客户經理", u"經理", u"常务理事", u"总工", u"院長",
    u"MANAGER", u"PHD", u"PH.D", u"博士", u"硕士", u"学士", u"DR,", u"DR.", u"MADAM", u"MISS", u"MR.",
    u"MRS.", u"MS.", u"SUPERVISOR", u"DIRECTOR", u"DIRECTER", u"HEAD", u"学生", u"职员", u"设计师",
    u"业务主办", u"副总", u"医生", u"负责人", u"干部", u"职工", u"美容师", u"发型师", u"专员", u"销售员", u"副理", u"业务人员",
    u"工人", u"美发师", u"决策人员", u"销售人员", u"业务专员", u"科员", u"文员", u"助理", u"司机", u"技术人员", u"企划人员", u"营销",
    u"摄影师", u"护士", u"化妆师", u"经销商", u"设计师", u"行政人员", u"采购专员", u"设计员", u"助工", u"产品专员", u"音响师",
    u"店长", u"项目经理", u"代理商", u"社长", u"职员", u"大学生", u"店员", u"站长", u"农艺师", u"店主", u"美甲师", u"客户专员",
    u"营业员", u"销售专员", u"老师", u"护士长", u"付总", u"营销员", u"老板", u"公务员", u"营业担当", u"文秘", u"管理人员", u"药师",
    u"平面设计", u"管理员", u"灯光师", u"工作人员", u"厨师", u"工艺师", u"项目负责人", u"副理", u"商务专员", u"出纳", u"版师",
    u"招商专员", u"电工", u"农艺师", u"驾驶员", u"推销员", u"导购", u"班长", u"录音师", u"外销员", u"业务担当", u"演奏员",
    u"C.E.O.", u"导游", u"首席执行官", u"襄理", u"军人", u"制作师", u"计划员", u"领班", u"供销", u"设计人员", u"高工",
    u"厨师长", u"商务官员", u"客服专员", u"商人", u"程序员", u"实习生", u"服务员", u"助研", u"R&D", u"督导", u"高级专员",
    u"培训师", u"工艺员", u"总管", u"研究生", u"大夫", u"药剂师", u"VP", u"板师", u"牙医", u"演员", u"团长", u"业务代理",
    u"制作人", u"加盟商", u"美术指导", u"产品设计师", u"采购主办", u"医士", u"造型师", u"係长", u"总编", u"取缔役", u"调研员",
    u"导师", u"零售商", u"老总", u"生产管理", u"助教", u"首席设计", u"检验员", u"高级采购", u"咨询师", u"干事", u"物料控制员",
    u"注册专员", u"质检员", u"行销专员", u"研究人员", u"办事员", u"美工", u"OTC专员", u"保安", u"农艺师", u"业务主办", u""};

// Syllables for recognising names in Latin letters; NamesAndTitles asks IsPinyin about records of
// 2 to 17 characters. Entries are lower case without tone marks. For ü there are two spellings,
// "lv" and "lü", "nv" and "nü", since v is the usual substitute. Splitting a name is ambiguous:
// "xian" is one entry but also "xi" followed by "an". The order is roughly alphabetical, yet
// "chua", "den", "nia", "nun" and "pia" come at the end, so a binary search would not work on this
// list.
const char16_t* const kPinyin[] = {
    u"a", u"ai", u"an", u"ang", u"ao", u"ba", u"bai", u"ban", u"bang", u"bao", u"bei", u"ben",
    u"beng", u"bi", u"bian", u"biao", u"bie", u"bin", u"bing", u"bo", u"bu", u"ca", u"cai",
    u"can", u"cang", u"cao", u"ce", u"cen", u"ceng", u"cha", u"chai", u"chan", u"chang", u"chao",
    u"che", u"chen", u"cheng", u"chi", u"chong", u"chou", u"chu", u"chuai", u"chuan", u"chuang",
    u"chui", u"chun", u"chuo", u"ci", u"cong", u"cou", u"cu", u"cuan", u"cui", u"cun", u"cuo",
    u"da", u"dai", u"dan", u"dang", u"dao", u"de", u"dei", u"deng", u"di", u"dia", u"dian",
    u"diao", u"die", u"ding", u"diu", u"dong", u"dou", u"du", u"duan", u"dui", u"dun", u"duo",
    u"e", u"ei", u"en", u"eng", u"er", u"fa", u"fan", u"fang", u"fei", u"fen", u"feng", u"fo",
    u"fou", u"fu", u"ga", u"gai", u"gan", u"gang", u"gao", u"ge", u"gei", u"gen", u"geng",
    u"gong", u"gou", u"gu", u"gua", u"guai", u"guan", u"guang", u"gui", u"gun", u"guo", u"ha",
    u"hai", u"han", u"hang", u"hao", u"he", u"hei", u"hen", u"heng", u"hong", u"hou", u"hu",
    u"hua", u"huai", u"huan", u"huang", u"hui", u"hun", u"huo", u"ji", u"jia", u"jian", u"jiang",
    u"jiao", u"jie", u"jin", u"jing", u"jiong", u"jiu", u"ju", u"juan", u"jue", u"jun", u"ka",
    u"kai", u"kan", u"kang", u"kao", u"ke", u"kei", u"ken", u"keng", u"kong", u"kou", u"ku",
    u"kua", u"kuai", u"kuan", u"kuang", u"kui", u"kun", u"kuo", u"la", u"lai", u"lan", u"lang",
    u"lao", u"le", u"lei", u"leng", u"li", u"lia", u"lian", u"liang", u"liao", u"lie", u"lin",
    u"ling", u"liu", u"lo", u"long", u"lou", u"lu", u"lv", u"lü", u"luan", u"lve", u"lüe", u"lun",
    u"luo", u"ma", u"mai", u"man", u"mang", u"mao", u"me", u"mei", u"men", u"meng", u"mi",
    u"mian", u"miao", u"mie", u"min", u"ming", u"miu", u"mo", u"mou", u"mu", u"na", u"nai",
    u"nan", u"nang", u"nao", u"ne", u"nei", u"nen", u"neng", u"ni", u"nian", u"niang", u"niao",
    u"nie", u"nin", u"ning", u"niu", u"nong", u"nou", u"nu", u"nv", u"nü", u"nuan", u"nue",
    u"nuo", u"o", u"ou", u"pa", u"pai", u"pan", u"pang", u"pao", u"pei", u"pen", u"peng", u"pi",
    u"pian", u"piao", u"pie", u"pin", u"ping", u"po", u"pou", u"pu", u"qi", u"qia", u"qian",
    u"qiang", u"qiao", u"qie", u"qin", u"qing", u"qiong", u"qiu", u"qu", u"quan", u"que", u"qun",
    u"ran", u"rang", u"rao", u"re", u"ren", u"reng", u"ri", u"rong", u"rou", u"ru", u"ruan",
    u"rui", u"run", u"ruo", u"sa", u"sai", u"san", u"sang", u"sao", u"se", u"sen", u"seng",
    u"sha", u"shai", u"shan", u"shang", u"shao", u"she", u"shei", u"shen", u"sheng", u"shi",
    u"shou", u"shu", u"shua", u"shuai", u"shuan", u"shuang", u"shui", u"shun", u"shuo", u"si",
    u"song", u"sou", u"su", u"suan", u"sui", u"sun", u"suo", u"ta", u"tai", u"tan", u"tang",
    u"tao", u"te", u"teng", u"ti", u"tian", u"tiao", u"tie", u"ting", u"tong", u"tou", u"tu",
    u"tuan", u"tui", u"tun", u"tuo", u"wa", u"wai", u"wan", u"wang", u"wei", u"wen", u"weng",
    u"wo", u"wu", u"xi", u"xia", u"xian", u"xiang", u"xiao", u"xie", u"xin", u"xing", u"xiong",
    u"xiu", u"xu", u"xuan", u"xue", u"xun", u"ya", u"yai", u"yan", u"yang", u"yao", u"ye", u"yi",
    u"yin", u"ying", u"yong", u"you", u"yu", u"yuan", u"yue", u"yun", u"za", u"zai", u"zan",
    u"zang", u"zao", u"ze", u"zei", u"zen", u"zeng", u"zha", u"zhai", u"zhan", u"zhang", u"zhao",
    u"zhe", u"zhei", u"zhen", u"zheng", u"zhi", u"zhong", u"zhou", u"zhu", u"zhua", u"zhuai",
    u"zhuan", u"zhuang", u"zhui", u"zhun", u"zhuo", u"zi", u"zong", u"zou", u"zu", u"zuan",
    u"zui", u"zun", u"zuo", u"chua", u"den", u"nia", u"nun", u"pia", u""};

}  // namespace lexcore
