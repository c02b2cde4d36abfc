-- Tables of the member-card database (sqlite). One statement per line group, each ending with ';'.

create table sys (
  bianlming text,
  shuoz text
);

create table yonghdaim (
  yonghdaim text,
  yonghmingch text,
  yonghmim text,
  dlbs boolean default 0
);

create table yonghquanxdaim (
  yonghdaim text,
  quanxdaim text
);

create table history (
  sj text,
  chaozyuandaim text,
  caozyuanxming text,
  caozzhaiy text
);

create table huiyjibxinx (
  bianh text,
  xingm text,
  dianhhaom text,
  danwdizh text,
  damwmingch text,
  kaye double precision,
  zhifmim text,
  beizh text,
  kaikriq text,
  kazhtaidaim text,
  jfye integer,
  hysr text
);

create table danwbiao (
  danwmingch text,
  danwdizh text,
  dianhhaom text
);

create table cunkmingx (
  bianh text,
  kae double precision,
  cunkleib text,
  caozyuandma text,
  rq text
);

create table jifmingx (
  bianh text,
  jf integer,
  jflb text,
  caozyuandaim text,
  sj text,
  liushh text
);

create table jifduihmingx (
  bianh text,
  dhjf integer,
  sj text,
  beiz text,
  caozyuandma text,
  jfye integer
);

create table shengrtix (
  bianh text,
  beiz text,
  caozyuandma text,
  sj text
);

create table xiaofxiangm (
  kembianh text,
  kemmingch text,
  danj double precision,
  beizh text
);

create table xiaofmingx (
  liushh text,
  bianh text,
  xiaofe double precision,
  sj text,
  beiz text,
  caozhyuandaim text,
  ye double precision
);

create table xiaofmingxliush (
  liushh text,
  bianh text,
  xiaofliebhao text,
  je double precision,
  shuol integer,
  zk double precision,
  zhje double precision
);

create table xianjxiaofmingx (
  liushh text,
  ysje double precision,
  skje double precision,
  zlje double precision,
  sj text,
  caozhyuandaim text
);

create table xianjxiaofmingxlius (
  liushh text,
  xiaofleibhao text,
  je double precision,
  shuol integer,
  zk double precision,
  zhje double precision
);

create unique index ux_sys_bianlming on sys (bianlming);

create unique index ux_yonghdaim on yonghdaim (yonghdaim);

create index ix_yonghquanxdaim on yonghquanxdaim (yonghdaim, quanxdaim);

create index ix_history_sj on history (sj);

create unique index ux_huiyjibxinx_bianh on huiyjibxinx (bianh);

create unique index ux_danwbiao_danwmingch on danwbiao (danwmingch);

create index ix_cunkmingx_bianh on cunkmingx (bianh);

create index ix_cunkmingx_rq on cunkmingx (rq);

create index ix_jifmingx_bianh on jifmingx (bianh);

create index ix_jifmingx_sj on jifmingx (sj);

create index ix_jifmingx_liushh on jifmingx (liushh);

create index ix_jifduihmingx_bianh on jifduihmingx (bianh);

create index ix_shengrtix_bianh on shengrtix (bianh);

create unique index ux_xiaofxiangm_kembianh on xiaofxiangm (kembianh);

create index ix_xiaofmingx_liushh on xiaofmingx (liushh);

create index ix_xiaofmingx_bianh on xiaofmingx (bianh);

create index ix_xiaofmingx_sj on xiaofmingx (sj);

create index ix_xiaofmingxliush_liushh on xiaofmingxliush (liushh);

create index ix_xiaofmingxliush_bianh on xiaofmingxliush (bianh);

create index ix_xianjxiaofmingx_liushh on xianjxiaofmingx (liushh);

create index ix_xianjxiaofmingx_sj on xianjxiaofmingx (sj);

create index ix_xianjxiaofmingxlius_liushh on xianjxiaofmingxlius (liushh);
