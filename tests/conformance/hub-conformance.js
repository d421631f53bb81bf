#!/usr/bin/env node
// Conformance of the local chat server's hub "chatHub" with the reference JavaScript hub client.
//
//   node hub-conformance.js <baseUrl> [channelId]
//
// <baseUrl> is the chat base URL ("http://127.0.0.1:5003/"). The server must run with its scripted agent
// on and its /control routes enabled. Exits 0 when every check passed, 1 with the first failure otherwise.
"use strict";

const signalR = require("@microsoft/signalr");

const baseUrl = (process.argv[2] || "").replace(/\/?$/, "/");
const channelId = process.argv[3] || "7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850";
const WAIT_MS = 5000;
const TOTAL_MS = 60000;

if (!/^http:\/\/(127\.0\.0\.1|localhost|\[::1\])(:\d+)?\/$/.test(baseUrl)) {
    console.error("usage: node hub-conformance.js http://127.0.0.1:<port>/ [channelId]");
    process.exit(2);
}

let connection = null;
let step = "start";
const overall = setTimeout(() => fail(`gave up after ${TOTAL_MS} ms`), TOTAL_MS);

function fail(why) {
    console.error(`hub conformance FAILED at "${step}": ${why}`);
    process.exit(1);
}

function check(condition, why) {
    if (!condition) throw new Error(why);
}

// Every listener call is kept until a check takes it.
const received = [];
const waiters = [];
function record(name, args) {
    received.push({ name, args });
    for (const waiter of [...waiters]) waiter();
}

function waitFor(name, accepts = () => true, timeoutMs = WAIT_MS) {
    return new Promise((resolve, reject) => {
        const look = () => {
            const index = received.findIndex((e) => e.name === name && accepts(...e.args));
            if (index < 0) return false;
            const [event] = received.splice(index, 1);
            done();
            resolve(event.args.length === 1 ? event.args[0] : event.args);
            return true;
        };
        const timer = setTimeout(() => {
            done();
            reject(new Error(`no matching "${name}" within ${timeoutMs} ms (received: ${received.map((e) => e.name).join(", ") || "nothing"})`));
        }, timeoutMs);
        const waiter = () => look();
        const done = () => {
            clearTimeout(timer);
            const at = waiters.indexOf(waiter);
            if (at >= 0) waiters.splice(at, 1);
        };
        waiters.push(waiter);
        look();
    });
}

async function http(method, path, { token, body } = {}) {
    const headers = { "Content-Type": "application/json; charset=utf-8" };
    if (token) headers.Authorization = `Bearer ${token}`;
    const reply = await fetch(baseUrl + path, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(WAIT_MS),
    });
    const text = await reply.text();
    check(reply.status === 200, `${method} ${path} answered ${reply.status}: ${text}`);
    return JSON.parse(text);
}

function uuid() {
    return require("crypto").randomUUID();
}

const isInt = (v) => Number.isInteger(v);
const isText = (v) => typeof v === "string";

function newChat(email, tempChatId, text, customerId) {
    return {
        id: 0,
        tempChatId,
        customerId,
        name: "Noor Haddad",
        cnic: "",
        contactNo: "+1 555 0199",
        emailaddress: email,
        agentId: 0,
        groupId: 0,
        message: text,
        source: "Mobile_IOS",
        conversationUId: uuid(),
        isResolved: false,
        isWelcomeMessage: false,
        connectionId: connection.connectionId || "",
        isFromWidget: true,
        notifyMessage: "",
        channelid: channelId,
        type: "text",
        documentOrignalname: "",
        documentName: "",
        documentType: "",
        mobileToken: "device-token-conformance",
        timezone: "Europe/Amsterdam",
        caption: "",
        topicId: 0,
        topicMessage: "",
        timestamp: new Date().toISOString().slice(0, 19),
        voiceDuration: "",
        callerAppType: 5,
    };
}

async function main() {
    step = "access token";
    const tokenReply = await http("GET", `api/ChatHub/GetAccessToken?ChannelId=${encodeURIComponent(channelId)}`);
    check(tokenReply.isSuccess === true && isText(tokenReply.result) && tokenReply.result, "no access token");
    const token = tokenReply.result;

    step = "connect";
    connection = new signalR.HubConnectionBuilder()
        .withUrl(baseUrl + "chatHub", { accessTokenFactory: () => token })
        .withAutomaticReconnect([0, 500, 1000, 2000])
        .configureLogging(signalR.LogLevel.Warning)
        .build();
    const listeners = [
        "ReceiveMessage", "NewChatReceiver", "onError", "ReadReceiptListener", "TypingIndicatorListener",
        "SyncMessagesListener", "BulkNewChatListener", "ForceLogoutListener", "ConversationStatusListener",
    ];
    for (const name of listeners) connection.on(name, (...args) => record(name, args));
    connection.onreconnecting((error) => record("reconnecting", [error]));
    connection.onreconnected((id) => record("reconnected", [id]));
    await connection.start();
    check(connection.state === signalR.HubConnectionState.Connected, "not connected after start()");
    check(isText(connection.connectionId) && connection.connectionId, "no connection id");

    step = "CustomerJoinedFromMobile";
    await connection.invoke("CustomerJoinedFromMobile", channelId, 0, "device-token-conformance", 5);
    let refused = null;
    await connection.invoke("CustomerJoinedFromMobile", "no-such-channel", 0, "x", 5).catch((e) => (refused = e));
    check(refused, "a join with a foreign channel was not refused");

    step = "NewChat acknowledgement and echo";
    const email = `conformance-${uuid()}@example.test`;
    const tempChatId = uuid();
    await connection.send("NewChat", newChat(email, tempChatId, "Hello, I need help with my invoice", 0), true);
    const ack = await waitFor("NewChatReceiver", (c) => c.tempChatId === tempChatId);
    check(isInt(ack.id) && ack.id > 0, "acknowledgement without a server id");
    check(isText(ack.conversationUid) && ack.conversationUid, "acknowledgement without conversationUid");
    check(isInt(ack.customerId) && ack.customerId > 0, "acknowledgement without customerId");
    check(isInt(ack.groupId) && isText(ack.customerName) && ack.type === "text", "acknowledgement fields");
    check(ack.content === "Hello, I need help with my invoice" && ack.isFromWidget === true, "acknowledgement content");
    check(isText(ack.timestamp) && Array.isArray(ack.files || []), "acknowledgement timestamp/files");
    check(ack.errorCode === undefined || ack.errorCode === null, `acknowledgement error ${ack.errorCode}`);
    const conversationUid = ack.conversationUid;
    const customerId = ack.customerId;
    const echo = await waitFor("ReceiveMessage", (m) => m.tempChatId === tempChatId);
    check(echo.id === ack.id && echo.isFromWidget === true && echo.conversationUid === conversationUid, "echo fields");

    step = "scripted agent";
    const receipt = await waitFor("ReadReceiptListener", (r) => r.conversationDetailId === ack.id);
    check(receipt.isSeen === true && receipt.conversationUId === conversationUid, "agent read receipt fields");
    const typing = await waitFor("TypingIndicatorListener", (t) => t.conversationUId === conversationUid);
    check(isText(typing.name) && isInt(typing.id), "agent typing fields");
    const reply = await waitFor("ReceiveMessage", (m) => m.isFromWidget === false && m.conversationUid === conversationUid);
    check(isInt(reply.id) && reply.id > ack.id && isText(reply.content) && reply.content, "agent reply fields");

    step = "SendPrivateMessage";
    // The follow-up of an acknowledged message repeats it: echoed, not stored again.
    await connection.send("SendPrivateMessage", {
        tempChatId, customerId, agentId: 0, conversationUid, conversationDetailId: ack.id,
        conversationId: conversationUid, groupId: ack.groupId, groupName: ack.groupName || "", message: ack.content,
        receiverConnectionId: "", receiverName: "", type: "text", isFromWidget: true, isResolved: false,
        conversationType: "text", timezone: "Europe/Amsterdam", caption: "", voiceDuration: "",
        timestamp: new Date().toISOString().slice(0, 19),
    }, true);
    const followUp = await waitFor("ReceiveMessage", (m) => m.tempChatId === tempChatId);
    check(followUp.id === ack.id, "the follow-up was stored as a new message");

    step = "ReadReceipt and IndicateTyping";
    await connection.send("ReadReceipt", { conversationUId: conversationUid, id: customerId, conversationDetailId: reply.id, isSeen: true, callerAppType: 5 });
    await connection.send("IndicateTyping", { conversationUId: conversationUid, name: "Noor Haddad", id: customerId, callerAppType: 5 }, true);

    step = "BulkNewChat";
    const queued = [uuid(), uuid()];
    await connection.send("BulkNewChat", [
        newChat(email, queued[0], "Queued while offline (1)", customerId),
        newChat(email, queued[1], "Queued while offline (2)", customerId),
    ]);
    const bulk = await waitFor("BulkNewChatListener");
    check(Array.isArray(bulk.conversationVMList) && bulk.conversationVMList.length === 2, "bulk reply list");
    check(bulk.conversationVMList.map((r) => r.tempChatId).join() === queued.join(), "bulk reply tempChatIds");
    check(bulk.conversationVMList.every((r) => isInt(r.id) && r.id > reply.id), "bulk reply ids");

    step = "SyncMessages";
    await connection.send("SyncMessages", customerId, ack.id, connection.connectionId);
    const sync = await waitFor("SyncMessagesListener");
    check(Array.isArray(sync.listConversationVM) && sync.listConversationVM.length >= 3, "sync reply list");
    check(sync.listConversationVM.every((r) => r.id > ack.id), "sync reply holds a message not after the id");

    step = "onError";
    await connection.send("NewChat", "not a message", true);
    const error = await waitFor("onError");
    check(isText(error.content) && error.content, "onError without a description");

    step = "history";
    let history = await http("GET", `api/Chat/GetCustomerConversationsByEmail?pageNumber=1&pageSize=50&customerId=0&conversationUId=&Email=${encodeURIComponent(email)}`, { token });
    const agentRow = history.result.find((r) => r.id === reply.id);
    check(agentRow && agentRow.isSeen === true, "the customer's read receipt is not in the history");
    check(history.result.filter((r) => r.tempChatId === tempChatId).length === 1, "the first message is stored more than once");

    step = "control: agent message, typing, read receipt";
    await http("POST", "control/agent-message", { body: { conversationUid, content: "A person from the control room" } });
    await waitFor("ReceiveMessage", (m) => m.content === "A person from the control room" && m.isFromWidget === false);
    await http("POST", "control/typing", { body: { conversationUid } });
    await waitFor("TypingIndicatorListener", (t) => t.conversationUId === conversationUid);
    // The agent may have read the queued messages already; a receipt comes for each one read now.
    const readNow = await http("POST", "control/read-receipt", { body: { conversationUid } });
    check(Array.isArray(readNow.result), "read-receipt control without the ids it marked read");
    for (const id of readNow.result) {
        const r = await waitFor("ReadReceiptListener", (x) => x.conversationDetailId === id);
        check(r.conversationUId === conversationUid && r.isSeen === true, "control read receipt fields");
    }

    step = "control: resolve, then feedback";
    await http("POST", "control/resolve", { body: { conversationUid } });
    const status = await waitFor("ConversationStatusListener", (s) => s.conversationUid === conversationUid);
    check(status.isResolved === true && isInt(status.conversationId) && isText(status.notifyMessage) && isText(status.agentName) && isText(status.timestamp), "status fields");
    await connection.send("ConversationFeedback", { conversationUid, feedback: "Very helpful", callerAppType: 5, rating: 5, isSatisfied: true });
    await connection.invoke("CustomerJoinedFromMobile", channelId, customerId, "device-token-conformance", 5); // the feedback has been handled by now
    history = await http("GET", `api/Chat/GetCustomerConversationsByEmail?pageNumber=1&pageSize=50&customerId=0&conversationUId=&Email=${encodeURIComponent(email)}`, { token });
    // The status names the conversation by its number; the resolution's record keeps an id of its own.
    const systemRow = history.result.find((r) => r.type === "system" && r.timestamp === status.timestamp);
    check(systemRow && systemRow.rating === 5 && systemRow.feedback === "Very helpful", "feedback not on the system row");
    check(systemRow.conversationId === status.conversationId && systemRow.id !== status.conversationId, "the status does not name the conversation's number");

    step = "control: forced log-out";
    await http("POST", "control/force-logout", { body: { message: "Your session has ended" } });
    const logout = await waitFor("ForceLogoutListener");
    check(logout === "Your session has ended", `forced log-out text ${JSON.stringify(logout)}`);

    step = "control: dropped connections reconnect";
    console.log("dropping the hub connection on purpose: the client's error line about it is expected");
    await http("POST", "control/drop-connections", { body: {} });
    await waitFor("reconnecting");
    await waitFor("reconnected", () => true, 10000);
    await connection.invoke("CustomerJoinedFromMobile", channelId, customerId, "device-token-conformance", 5);

    step = "stop";
    await connection.stop();
    clearTimeout(overall);
    console.log("hub conformance passed: every method and listener behaved as the reference client expects");
    process.exit(0);
}

main().catch((e) => fail(e && e.message ? e.message : String(e)));
