#!/usr/bin/env node
// The reference JavaScript hub client's side of the hub benchmark (HubBench.cpp runs it).
//
//   node hub-bench.js invoke <baseUrl> <channelId> <count>   sequential invoke round trips; prints "mean_us <n>"
//   node hub-bench.js burst  <baseUrl> <channelId> <count>   counts "ReceiveMessage" calls; prints "rate <n>"
//
// The reference client is the one installed for the conformance check (tests/conformance/node_modules).
"use strict";

const path = require("path");
const signalR = require(path.join(__dirname, "..", "tests", "conformance", "node_modules", "@microsoft", "signalr"));

const [mode, rawBase, channelId, rawCount] = process.argv.slice(2);
const baseUrl = (rawBase || "").replace(/\/?$/, "/");
const count = Number(rawCount);
const LIMIT_MS = 60000;

if (!["invoke", "burst"].includes(mode) || !/^http:\/\/127\.0\.0\.1:\d+\/$/.test(baseUrl) || !channelId || !(count > 1)) {
    console.error("usage: node hub-bench.js invoke|burst http://127.0.0.1:<port>/ <channelId> <count>");
    process.exit(2);
}

const overall = setTimeout(() => {
    console.error(`hub-bench: gave up after ${LIMIT_MS} ms`);
    process.exit(1);
}, LIMIT_MS);

async function connect() {
    const reply = await fetch(`${baseUrl}api/ChatHub/GetAccessToken?ChannelId=${encodeURIComponent(channelId)}`, {
        signal: AbortSignal.timeout(5000),
    });
    const token = (await reply.json()).result;
    if (!token) throw new Error("no token");
    return new signalR.HubConnectionBuilder()
        .withUrl(baseUrl + "chatHub", { accessTokenFactory: () => token })
        .configureLogging(signalR.LogLevel.Warning)
        .build();
}

async function invokeRoundTrips() {
    const connection = await connect();
    await connection.start();
    const once = () => connection.invoke("CustomerJoinedFromMobile", channelId, 0, "device-token", 5);
    for (let i = 0; i < Math.min(200, count); ++i) await once(); // warm-up
    const started = process.hrtime.bigint();
    for (let i = 0; i < count; ++i) await once();
    const elapsedNs = Number(process.hrtime.bigint() - started);
    console.log(`mean_us ${(elapsedNs / count / 1000).toFixed(2)}`);
    await connection.stop();
}

async function burst() {
    const connection = await connect();
    let received = 0;
    let first = 0n;
    const done = new Promise((resolve) => {
        connection.on("ReceiveMessage", (message) => {
            if (received === 0) first = process.hrtime.bigint();
            if (!message || typeof message.id !== "number") return;
            if (++received === count) resolve(process.hrtime.bigint());
        });
    });
    await connection.start();
    console.log("ready");
    const last = await done;
    const seconds = Number(last - first) / 1e9;
    console.log(`rate ${((count - 1) / seconds).toFixed(0)}`);
    await connection.stop();
}

(mode === "invoke" ? invokeRoundTrips() : burst())
    .then(() => {
        clearTimeout(overall);
        process.exit(0);
    })
    .catch((error) => {
        console.error(`hub-bench: ${error && error.message ? error.message : error}`);
        process.exit(1);
    });
