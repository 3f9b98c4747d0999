#pragma once
// The class numbers of text blocks, 0 to 39: the card categories a block can be read into (the
// same numbers as the card record's categories and the result document's `classid`), the
// front end's own remark class, and the keyword labels that stand in front of a field. The
// names live in their own namespace (a file that uses many of them says `using namespace
// classes;`) apart from other enumerations of the same words, such as the split lists.
namespace recog {
namespace classes {

// ---- fields ----
constexpr int kName = 0;
constexpr int kCompany = 1;
constexpr int kTitle = 2;
constexpr int kDepartment = 3;
constexpr int kMobile = 4;
constexpr int kTelephone = 5;
constexpr int kFax = 6;
constexpr int kEmail = 7;
constexpr int kHomePage = 8;
constexpr int kMessaging = 9;  // instant messaging
constexpr int kAddress = 10;
constexpr int kPostCode = 11;
constexpr int kRemark = 12;
constexpr int kEnglishName = 13;
constexpr int kLastFieldClass = 22;  // classes above are labels, written as `key` elements

// ---- keyword labels ("Tel:", "E-mail", ...) ----
constexpr int kHomePageLabel = 23;
constexpr int kEmailLabel = 24;
constexpr int kTelephoneLabel = 25;
constexpr int kMobileLabel = 26;
constexpr int kFaxLabel = 27;
constexpr int kPostCodeLabel = 28;
constexpr int kAddressLabel = 29;
constexpr int kCompanyLabel = 30;
constexpr int kDepartmentLabel = 31;
constexpr int kTitleLabel = 32;
constexpr int kExtensionLabel = 33;

}  // namespace classes

constexpr int kClassCount = 40;                      // class numbers 0 to 39
constexpr int kUndecidedClass = classes::kRemark;    // also the class of every undecided block

// The contact fields the English engine reads again: mobile to instant messaging.
constexpr bool IsContactClass(int classId) {
  return classId >= classes::kMobile && classId <= classes::kMessaging;
}
// Telephone, mobile and fax numbers.
constexpr bool IsNumberClass(int classId) {
  return classId == classes::kMobile || classId == classes::kTelephone ||
         classId == classes::kFax;
}

}  // namespace recog
