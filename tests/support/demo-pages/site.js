// The demo site's page script: what the platform's pages offer the app
// (page and share information, the upload callbacks) and the bridge buttons.
var TOLVARZ = {
  api: {
    page_info: function () {
      var body = document.body;
      return {
        page_title: body.getAttribute("data-title"),
        is_index_page: body.getAttribute("data-index") === "1",
        site_id: "10001"
      };
    },
    share_info: function () {
      return {
        title: "演示站点 · " + document.body.getAttribute("data-title"),
        desc: "用建站平台做的演示站点",
        pic: "https://demo.quovanta.example/static/logo.png"
      };
    }
  }
};

function showAnswer(text) {
  var answer = document.getElementById("answer");
  if (answer) answer.textContent = text;
}
window.qv_record_callback = { record_callback: function (url) { showAnswer("语音已上传：" + url); } };
window.qv_video_operate_callback = { video_operate_callback: function (url) { showAnswer("视频已上传：" + url); } };
window.qv_picture_operate_callback = { picture_operate_callback: function (url) { showAnswer("图片已上传：" + url); } };
window._qv_comm_callback = {
  search: function () { showAnswer("论坛搜索"); },
  rightMenu: function () { showAnswer("论坛菜单"); }
};

function post(name, body) {
  if (!window.webkit || !window.webkit.messageHandlers || !window.webkit.messageHandlers[name]) {
    showAnswer("请在应用中打开");
    return;
  }
  window.webkit.messageHandlers[name].postMessage(body);
  showAnswer("已发送 " + name);
}

// The twelve messages, each from its own button.
var bridgeButtons = [
  ["微信登录", "wxLogin", function () { return { appid: "wx3d9e0a7c51b6f248", redirect: encodeURIComponent(location.href) }; }],
  ["退出登录", "logout", function () { return location.host + "/"; }],
  ["导航栏变色", "navBarColor", function () { return "#E6532E"; }],
  ["设置标题", "setTitle", function () { return "新的标题"; }],
  ["分享页面", "share", function () { return ""; }],
  ["扫二维码", "wechatScan", function () { return "https://demo.quovanta.example/static/qr.png"; }],
  ["论坛导航", "setCommNav", function () { return { pageType: 1, pageTitle: "演示论坛", forumLogo: "" }; }],
  ["原生发帖", "nativePost", function () { return ""; }],
  ["录音上传", "record", function () { return ""; }],
  ["查看图片", "showPictures", function () {
    return { pictureUrls: ["https://demo.quovanta.example/static/logo.png"], startPicIndex: 0 };
  }],
  ["上传视频", "videoOperate", function () { return ""; }],
  ["上传图片", "pictureOperate", function () { return ""; }]
];

function addBridgeButtons() {
  var list = document.getElementById("bridge");
  if (!list) return;
  bridgeButtons.forEach(function (entry) {
    var button = document.createElement("button");
    button.textContent = entry[0];
    button.setAttribute("data-message", entry[1]);
    button.onclick = function () { post(entry[1], entry[2]()); };
    list.appendChild(button);
  });
}

document.addEventListener("DOMContentLoaded", function () {
  addBridgeButtons();
});
