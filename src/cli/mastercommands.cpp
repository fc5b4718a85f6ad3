/*
 * Handles the master-data commands: three code lists (banks, currencies, swipers) share one
 * generic handler, and the spending-category tree, notes and login users each have their own.
 * Given no arguments, each handler prints a listing; otherwise it reads a verb and, for most
 * verbs, a numeric key right after it. A malformed call is refused with exit 2, and the rules are
 * left to the domain object the handler builds on the open database, whose refusal text is printed
 * when it returns one. The entries at the end bind each handler to its command name. Passwords for
 * protected note categories and for users come from their environment variable or the terminal.
 */
#include "clioptions.h"
#include "secretinput.h"

#include "masterdata/codelists.h"
#include "shell/useraccounts.h"
#include "store/clock.h"
#include "tools/notes.h"
#include "transactions/categorytree.h"

using namespace Qt::StringLiterals;

namespace {

// Passwords never come from the command line, where every user of the machine can read them.
const QString UserPasswordVariable = u"LUMOCARD_USER_PASSWORD"_s;
// Read by categoryRefusal for protected note categories and named in the notes command's summary.
const QString NotePasswordVariable = u"LUMOCARD_NOTE_PASSWORD"_s;

// "NAME", "add VALUES…", "rename ID VALUES…" or "delete ID" on one code list; the values follow the
// list's columns (a currency takes its name and a remark).
int codeListCommand(CliContext &context, const CodeList &codes, const QString &name, const QStringList &arguments)
{
    // The listing puts the list's key column first, followed by its other columns.
    if (arguments.isEmpty()) {
        printTable(context, codes.listQuery(), QStringList{codes.keyColumn} + codes.columns);
        return 0;
    }
    const QString verb = arguments.at(0);
    // The key is the argument after the verb. Values begin after the verb for add and after the
    // key for the other verbs; e.g. "currencies rename 3 X" gives key 3 and values [X].
    const std::optional<qint64> key = leadingKey(arguments.mid(1));
    const QStringList values = arguments.mid(verb == u"add"_s ? 1 : 2);
    // At least one value and no more than the list has columns; an add with too many values falls
    // through to the usage refusal below.
    const bool valuesFit = !values.isEmpty() && values.size() <= codes.columns.size();
    if (verb == u"add"_s && valuesFit) {
        const qint64 added = codes.insert(context.db(), values);
        printLine(context.out, {codes.keyColumn});
        printLine(context.out, {QString::number(added)});
        return 0;
    }
    const bool renaming = verb == u"rename"_s && key && valuesFit;
    // delete takes exactly the key, so "delete 3 x" is a usage error.
    const bool deleting = verb == u"delete"_s && key && arguments.size() == 2;
    if (!renaming && !deleting)
        return refuse(context, u"用法: lumocard %1 [add 值… | rename ID 值… | delete ID]"_s.arg(name), 2);
    // rename and delete check the key first, so an unknown key is refused with its number before
    // anything is changed.
    if (!codes.contains(context.db(), *key))
        return refuse(context, u"记录不存在: "_s + QString::number(*key));
    if (deleting) {
        codes.remove(context.db(), *key);
        context.out << "已删除 " << *key << '\n';
        return 0;
    }
    // Values not given keep what is stored (a currency renamed keeps its remark).
    QStringList stored = codes.load(context.db(), *key);
    for (qsizetype i = 0; i < values.size(); ++i)
        stored[i] = values.at(i);
    codes.update(context.db(), *key, stored);
    context.out << "已修改 " << *key << '\n';
    return 0;
}

// The tree depth first, each category after its parent, with its level (1 under the root).
void printCategories(CliContext &context, CategoryTree &tree, qint64 parentId, int level)
{
    // Each row is printed before its subtree is walked, which places it directly ahead of all its
    // descendants.
    for (const CategoryNode &node : tree.children(parentId)) {
        printLine(context.out, {QString::number(node.id), QString::number(node.parentId), QString::number(level),
                                node.name, node.remark, QString::number(int(node.isSystem))});
        printCategories(context, tree, node.id, level + 1);
    }
}

// "categories" lists the tree; the verbs are the tree dialog's commands, with its rules on levels.
int categoriesCommand(CliContext &context, const QStringList &arguments)
{
    const QString usage = u"用法: lumocard categories [add-child PARENT | add-beside ID | rename ID NAME [REMARK]"
                          " | up ID | down ID | delete ID]（PARENT 为 0 即根“支出类别”）"_s;
    CategoryTree tree(context.db());
    if (arguments.isEmpty()) {
        tree.fillSortNumbers();
        printLine(context.out, {u"BalanceTypeID"_s, u"ParentBalanceTypeID"_s, u"Level"_s, u"BalanceTypeName"_s,
                                u"Remark"_s, u"IsSystemType"_s});
        printCategories(context, tree, 0, 1);
        return 0;
    }
    const QString verb = arguments.at(0);
    bool ok = false;
    // A missing or non-numeric second argument leaves ok false, and a negative key is rejected;
    // both are usage errors.
    const qint64 id = arguments.value(1).toLongLong(&ok);
    const bool named = verb == u"rename"_s && (arguments.size() == 3 || arguments.size() == 4);
    // rename takes 3 or 4 arguments and every other verb exactly 2. "rename 5" passes this check
    // with 2 arguments, but it matches no branch and ends at the usage refusal at the bottom.
    if (!ok || id < 0 || (!named && arguments.size() != 2))
        return refuse(context, usage, 2);
    // The root (0) exists only as the tree's top; every other key must be a category.
    const std::optional<CategoryNode> node = tree.find(id);
    if (id != 0 && !node)
        return refuse(context, u"该分类不存在或已被删除。"_s);
    // The root counts as level 0, so add-child under PARENT 0 asks canAddChild(0); for any other
    // key, the category's own level decides whether it may take a child.
    const int level = id == 0 ? 0 : tree.levelOf(id);
    // Prints the new key under a BalanceTypeID header and returns exit 0, so the add branches can
    // return its result directly.
    const auto printKey = [&](qint64 key) {
        printLine(context.out, {u"BalanceTypeID"_s});
        printLine(context.out, {QString::number(key)});
        return 0;
    };
    if (verb == u"add-child"_s) {
        if (!CategoryTree::canAddChild(level))
            return refuse(context, u"分类最多%1级，不能再添加子类"_s.arg(CategoryTree::DeepestLevel));
        return printKey(tree.addChild(id));
    }
    if (verb == u"add-beside"_s || verb == u"up"_s || verb == u"down"_s) {
        // Sibling operations need a parent, so the root is excluded from all of them.
        if (id == 0)
            return refuse(context, u"根“%1”不能移动，也不能在其旁添加分类"_s.arg(CategoryTree::RootName));
        if (verb == u"add-beside"_s)
            return printKey(tree.addBeside(id));
        // moveUp and moveDown return false at the end of the sibling run, which is reported as
        // already first or already last.
        if (!(verb == u"up"_s ? tree.moveUp(id) : tree.moveDown(id)))
            return refuse(context, verb == u"up"_s ? u"已是同级的第一个"_s : u"已是同级的最后一个"_s);
        context.out << "已移动 " << id << '\n';
        return 0;
    }
    // Deleting the root, like renaming it, falls through to the usage refusal. tree.remove and
    // tree.save return a refusal text when their rules forbid the change.
    if (verb == u"delete"_s && id != 0) {
        if (const std::optional<QString> refused = tree.remove(id))
            return refuse(context, *refused);
        context.out << "已删除 " << id << '\n';
        return 0;
    }
    if (named && id != 0) {
        // Without REMARK the stored remark is passed back unchanged. node is present here because
        // a nonzero id has already passed the existence check.
        const QString remark = arguments.size() == 4 ? arguments.at(3) : node->remark;
        if (const std::optional<QString> refused = tree.save(id, arguments.at(2), remark))
            return refuse(context, *refused);
        context.out << "已修改 " << id << '\n';
        return 0;
    }
    return refuse(context, usage, 2);
}

// A protected category is entered with its password, as on the notes screen.
std::optional<QString> categoryRefusal(NoteBook &book, qint64 typeId)
{
    // An unprotected category needs no password, and nothing is asked.
    if (!book.isProtected(typeId))
        return std::nullopt;
    QString error;
    // The password comes from the note variable or a terminal prompt. When neither yields one, the
    // reason from passwordFrom is appended to the protected-category caption.
    const std::optional<QString> typed = passwordFrom(NotePasswordVariable, NoteBook::PasswordPrompt + u": "_s,
                                                      false, error);
    if (!typed)
        return NoteBook::ProtectedCaption + u"，"_s + error;
    if (!book.checkPassword(typeId, *typed))
        return NoteBook::WrongPasswordMessage;
    return std::nullopt;
}

int notesCommand(CliContext &context, const QStringList &arguments)
{
    const QString usage = u"用法: lumocard notes [list TYPEID | add TYPEID --subject T [--property T] [--content T]"
                          " [--remark T] | delete NOTEID]"_s;
    NoteBook book(context.db());
    // With no arguments, note categories are listed, not notes.
    if (arguments.isEmpty()) {
        printLine(context.out, {u"TypeID"_s, u"ParentTypeID"_s, u"TypeName"_s, u"Protected"_s});
        for (const NoteCategory &category : book.categories()) {
            printLine(context.out, {QString::number(category.typeId), QString::number(category.parentTypeId),
                                    category.typeName, QString::number(int(category.isProtected))});
        }
        return 0;
    }
    const QString verb = arguments.at(0);
    // Every verb needs a numeric key after it: a note key for delete, and a category key for list
    // and add.
    const std::optional<qint64> key = leadingKey(arguments.mid(1));
    if (!key)
        return refuse(context, usage, 2);
    if (verb == u"delete"_s && arguments.size() == 2) {
        // The note is loaded first so that the password check uses the note's own category.
        const NoteRecord note = book.load(*key);
        if (const auto refused = categoryRefusal(book, note.noteTypeId))
            return refuse(context, *refused);
        book.remove(*key);
        context.out << "已删除记事 " << *key << '\n';
        return 0;
    }
    const QList<NoteCategory> categories = book.categories();
    // A key is known when it is among book.categories(); list and add check this, but delete does
    // not.
    const bool known = std::any_of(categories.cbegin(), categories.cend(),
                                   [&](const NoteCategory &category) { return category.typeId == *key; });
    if (verb == u"list"_s && arguments.size() == 2) {
        if (!known)
            return refuse(context, u"记事类别不存在: "_s + QString::number(*key));
        if (const auto refused = categoryRefusal(book, *key))
            return refuse(context, *refused);
        const QStringList fields{u"NoteID"_s, u"Subject"_s, u"NoteDate"_s, u"Property"_s};
        printTable(context, NoteBook::listQuery(*key), fields);
        return 0;
    }
    if (verb == u"add"_s) {
        Options options;
        // Options are parsed before the category is checked, so a malformed option is a usage
        // error (exit 2) even for an unknown category.
        if (!options.parse(arguments.mid(2), {u"--subject"_s, u"--property"_s, u"--content"_s, u"--remark"_s}, {}))
            return refuse(context, options.error, 2);
        if (!known)
            return refuse(context, u"记事类别不存在: "_s + QString::number(*key));
        if (const auto refused = categoryRefusal(book, *key))
            return refuse(context, *refused);
        NoteRecord note;
        note.noteTypeId = *key;
        note.noteDate = Clock::now();
        note.subject = options.text(u"--subject"_s);
        // Without --property, the last entry of NoteBook::Properties is used.
        note.property = options.has(u"--property"_s) ? options.text(u"--property"_s) : NoteBook::Properties.last();
        // The content is HTML-escaped, so characters such as < and & are stored as text, not as
        // markup.
        note.content = options.text(u"--content"_s).toHtmlEscaped();
        note.remark = options.text(u"--remark"_s);
        if (const auto refused = book.save(note))
            return refuse(context, *refused);
        printLine(context.out, {u"NoteID"_s});
        printLine(context.out, {QString::number(note.noteId)});
        return 0;
    }
    return refuse(context, usage, 2);
}

int usersCommand(CliContext &context, const QStringList &arguments)
{
    const QString usage = u"用法: lumocard users [add LOGINNAME [USERNAME] | set-password ID | delete ID]（密码取自 $"_s
            + UserPasswordVariable + u"，未设置时在终端询问）"_s;
    UserAccounts users(context.db());
    // value(0) is empty when there are no arguments, so reading the verb never indexes out of
    // range.
    const QString verb = arguments.value(0);
    if (arguments.isEmpty()) {
        printTable(context, UserAccounts::listQuery(), {u"UserID"_s, u"LoginName"_s, u"UserName"_s, u"UserType"_s});
        return 0;
    }
    // add takes a login name and an optional display name; set-password and delete take exactly a
    // key.
    const bool adding = verb == u"add"_s && (arguments.size() == 2 || arguments.size() == 3);
    const std::optional<qint64> key = leadingKey(arguments.mid(1));
    const bool keyed = (verb == u"set-password"_s || verb == u"delete"_s) && key && arguments.size() == 2;
    if (!adding && !keyed)
        return refuse(context, usage, 2);
    // delete is handled before any password is asked, so removing a user needs none.
    if (verb == u"delete"_s) {
        if (const auto refused = users.removeUser(*key))
            return refuse(context, *refused);
        context.out << "已删除用户 " << *key << '\n';
        return 0;
    }
    QString error;
    // A password is asked only for add and set-password. Without one, the reason is printed and
    // nothing changes.
    const std::optional<QString> password = passwordFrom(UserPasswordVariable, u"用户密码: "_s, true, error);
    if (!password)
        return refuse(context, error);
    if (verb == u"set-password"_s) {
        if (const auto refused = users.setPassword(*key, *password))
            return refuse(context, *refused);
        context.out << UserAccounts::ChangedMessage << '\n';
        return 0;
    }
    const QString loginName = arguments.at(1);
    // A display name that is left out defaults to the login name. addUser returns either a refusal
    // text or the new UserID.
    const auto added = users.addUser(loginName, arguments.value(2, loginName), *password);
    if (const auto *refused = std::get_if<QString>(&added))
        return refuse(context, *refused);
    printLine(context.out, {u"UserID"_s});
    printLine(context.out, {QString::number(std::get<qint64>(added))});
    return 0;
}

} // namespace

QList<CliCommand> masterDataCommands()
{
    const QString codeVerbs = u"[add 值… | rename ID 值… | delete ID]"_s;
    // Builds each code list's runner, capturing the list by reference and the name by value; the
    // name is needed for the usage message.
    const auto codeCommand = [](const CodeList &codes, const QString &name) {
        return [&codes, name](CliContext &context, const QStringList &arguments) {
            return codeListCommand(context, codes, name, arguments);
        };
    };
    return {
        {u"banks"_s, codeVerbs, u"列出、添加、改名、删除银行（值: 银行名称）"_s, true,
         codeCommand(CodeList::banks(), u"banks"_s), true},
        {u"currencies"_s, codeVerbs, u"列出、添加、修改、删除币种（值: 币种名称 [备注]）"_s, true,
         codeCommand(CodeList::currencies(), u"currencies"_s), true},
        {u"swipers"_s, codeVerbs, u"列出、添加、改名、删除刷卡人（值: 刷卡人）"_s, true,
         codeCommand(CodeList::swipers(), u"swipers"_s), true},
        {u"categories"_s, u"[add-child PARENT | add-beside ID | rename ID NAME [REMARK] | up ID | down ID | delete ID]"_s,
         u"支出类别树：列出（深度优先）、添加、改名、移动、删除"_s, true, categoriesCommand, true},
        {u"notes"_s, u"[list TYPEID | add TYPEID --subject T [...] | delete NOTEID]"_s,
         u"列出记事类别、类别中的记事，添加、删除记事（受保护的类别取 $"_s + NotePasswordVariable + u" 的密码）"_s, true,
         notesCommand, true},
        {u"users"_s, u"[add LOGINNAME [USERNAME] | set-password ID | delete ID]"_s,
         u"列出、添加、删除登录用户，设置密码（取自 $"_s + UserPasswordVariable + u"）"_s, true, usersCommand, true},
    };
}
